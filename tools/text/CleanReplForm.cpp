/*
 * Builds the controls, lays them out and ties them to the options struct held by the tool, so that
 * user input lands where a run reads it. The constructor works in a fixed order: create, lay out,
 * load the options, connect the handlers, then call SetRb once to set the first enabled state.
 * After that the signals drive everything: a new pass goes through SetRb, which ends in
 * UpdateMemos, while the range boxes and Remove/Leave call UpdateMemos directly. Both methods work
 * out their result from the buttons and boxes as they stand, so repeating a call does no harm, but
 * every control must already exist.
 */
#include "tools/text/CleanReplForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/FormHelpers.h"
#include "i18n/Languages.h"

namespace qv {
namespace {

// Without wrapping, each line shown is a real line of the text, which matters for markers that
// span several lines. The Tab key moves the focus on, so a tab character has to be pasted.
QPlainTextEdit* NewMemo(QWidget* parent, const char* name) {
    auto* memo = Named(new QPlainTextEdit(parent), name);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(52);
    return memo;
}

}  // namespace

// The base class gets a CleanRepl here, and options() relies on that: its static_cast is
// unchecked, so another tool type would break it.
TCleanRepl1::TCleanRepl1(QWidget* parent) : ToolWindow(std::make_unique<CleanRepl>(), parent) {
    setObjectName("CleanRepl1");
    setWindowTitle(QStringLiteral("Cleaner & Replacer"));

    // The pass buttons stand beside the groups, outside them, so a disabled group never
    // disables its own pass button.
    RadioButton4 = Named(new QRadioButton(this), "RadioButton4");
    RadioButton3 = Named(new QRadioButton(this), "RadioButton3");
    RadioButton5 = Named(new QRadioButton(this), "RadioButton5");

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Common"), this), "GroupBox2");
    // Radio buttons exclude each other among siblings. With GroupBox2 as parent this pair forms
    // its own set; as children of the window they would uncheck the pass buttons.
    RadioButton1 = Named(new QRadioButton(QStringLiteral("Remove"), GroupBox2), "RadioButton1");
    RadioButton2 = Named(new QRadioButton(QStringLiteral("Leave"), GroupBox2), "RadioButton2");
    Label1 = Named(new QLabel(QStringLiteral("strings from"), GroupBox2), "Label1");
    Memo1 = NewMemo(GroupBox2, "Memo1");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("From the beginning"), GroupBox2), "CheckBox2");
    CheckBox3 =
        Named(new QCheckBox(QStringLiteral("From the beginning of HTML"), GroupBox2), "CheckBox3");
    Label2 = Named(new QLabel(QStringLiteral("to"), GroupBox2), "Label2");
    Memo2 = NewMemo(GroupBox2, "Memo2");
    CheckBox4 = Named(new QCheckBox(QStringLiteral("To the end"), GroupBox2), "CheckBox4");
    CheckBox5 = Named(new QCheckBox(QStringLiteral("To the end of HTML"), GroupBox2), "CheckBox5");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("Inclusive"), GroupBox2), "CheckBox1");
    Label4 = Named(new QLabel(QStringLiteral("and replace with"), GroupBox2), "Label4");
    Memo3 = NewMemo(GroupBox2, "Memo3");
    CheckBox10 = Named(new QCheckBox(QStringLiteral("Replace All"), GroupBox2), "CheckBox10");

    GroupBox1 = Named(new QGroupBox(QStringLiteral("HTML"), this), "GroupBox1");
    CheckBox6 = Named(new QCheckBox(QStringLiteral("Remove all images"), GroupBox1), "CheckBox6");
    CheckBox7 = Named(new QCheckBox(QStringLiteral("Remove all scripts"), GroupBox1), "CheckBox7");
    CheckBox8 =
        Named(new QCheckBox(QStringLiteral("Remove all minor tags"), GroupBox1), "CheckBox8");
    CheckBox9 = Named(new QCheckBox(QStringLiteral("Optimize HTML"), GroupBox1), "CheckBox9");

    GroupBox3 = Named(new QGroupBox(QStringLiteral("Advanced"), this), "GroupBox3");
    CheckBox11 =
        Named(new QCheckBox(QStringLiteral("Remove double spaces"), GroupBox3), "CheckBox11");
    CheckBox12 = Named(new QCheckBox(QStringLiteral("Trim final spaces"), GroupBox3), "CheckBox12");
    CheckBox13 = Named(new QCheckBox(QStringLiteral("Trim end of file"), GroupBox3), "CheckBox13");
    CheckBox14 =
        Named(new QCheckBox(QStringLiteral("Remove empty strings"), GroupBox3), "CheckBox14");

    const Frame frame = makeFrame("Button1", "Label3", "ProgressBar1", "PreviewButton");
    Button1 = frame.process;
    PreviewButton = frame.preview;
    Label3 = frame.status;
    ProgressBar1 = frame.progress;

    // Memo1 and Memo2 each span two rows, so that their two boxes stack beside them in column 1.
    // Only column 0 stretches, which gives extra width to the memos.
    auto* common = new QGridLayout(GroupBox2);
    common->addWidget(RadioButton1, 0, 0);
    common->addWidget(RadioButton2, 0, 1);
    common->addWidget(Label1, 1, 0, 1, 2);
    common->addWidget(Memo1, 2, 0, 2, 1);
    common->addWidget(CheckBox2, 2, 1);
    common->addWidget(CheckBox3, 3, 1);
    common->addWidget(Label2, 4, 0, 1, 2);
    common->addWidget(Memo2, 5, 0, 2, 1);
    common->addWidget(CheckBox4, 5, 1);
    common->addWidget(CheckBox5, 6, 1);
    common->addWidget(CheckBox1, 7, 0, 1, 2);
    common->addWidget(Label4, 8, 0, 1, 2);
    common->addWidget(Memo3, 9, 0);
    common->addWidget(CheckBox10, 9, 1, Qt::AlignTop);
    common->setColumnStretch(0, 1);

    auto* html = new QGridLayout(GroupBox1);
    html->addWidget(CheckBox6, 0, 0);
    html->addWidget(CheckBox7, 0, 1);
    html->addWidget(CheckBox8, 1, 0);
    html->addWidget(CheckBox9, 1, 1);
    auto* advanced = new QGridLayout(GroupBox3);
    advanced->addWidget(CheckBox11, 0, 0);
    advanced->addWidget(CheckBox12, 0, 1);
    advanced->addWidget(CheckBox13, 1, 0);
    advanced->addWidget(CheckBox14, 1, 1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(RadioButton4, 0, 0, Qt::AlignTop);
    layout->addWidget(GroupBox2, 0, 1);
    layout->addWidget(RadioButton3, 1, 0, Qt::AlignTop);
    layout->addWidget(GroupBox1, 1, 1);
    layout->addWidget(RadioButton5, 2, 0, Qt::AlignTop);
    layout->addWidget(GroupBox3, 2, 1);
    layout->addLayout(frame.row, 3, 1);
    layout->addWidget(Label3, 4, 0, 1, 2);
    layout->addWidget(ProgressBar1, 5, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    setMinimumWidth(440);

    // The stored options; the pass, the texts and the range boxes start afresh.
    CleanReplOptions& o = options();
    o.pass = CleanPass::Common;
    // Checked before its toggled signal is connected below, so SetRb does not run yet.
    RadioButton4->setChecked(true);
    BindRadioPair(RadioButton1, RadioButton2, o.remove);
    // The four range boxes are missing from these bindings because they need the handler below,
    // which also unchecks the partner.
    BindCheck(CheckBox1, o.inclusive);
    BindCheck(CheckBox10, o.replaceAll);
    BindCheck(CheckBox6, o.images);
    BindCheck(CheckBox7, o.scripts);
    BindCheck(CheckBox8, o.minorTags);
    BindCheck(CheckBox9, o.optimize);
    BindCheck(CheckBox11, o.doubleSpaces);
    BindCheck(CheckBox12, o.finalSpaces);
    BindCheck(CheckBox13, o.trimEndOfFile);
    BindCheck(CheckBox14, o.emptyLines);
    BindMemo(Memo1, o.startMarker);
    BindMemo(Memo2, o.endMarker);
    BindMemo(Memo3, o.replacement);

    // The two start boxes exclude each other, and so do the two end boxes; while one of a
    // pair is checked its memo does not count.
    const auto pair = [this](QCheckBox* box, QCheckBox* other, bool CleanReplOptions::*field) {
        // The inner lambda captures by value, since it outlives both this helper and the
        // constructor.
        connect(box, &QCheckBox::toggled, this, [this, other, field](bool on) {
            options().*field = on;
            // Unchecking the partner runs its own handler with on == false, which clears its field
            // and goes no further, so the two cannot loop. With CheckBox2 on, checking CheckBox3
            // sets fromBodyStart, then the nested call clears fromBeginning. Both boxes may be
            // off; the memo then counts again.
            if (on)
                other->setChecked(false);
            UpdateMemos();
        });
    };
    // Each call connects one box only, so every pair needs a call in both directions.
    pair(CheckBox2, CheckBox3, &CleanReplOptions::fromBeginning);
    pair(CheckBox3, CheckBox2, &CleanReplOptions::fromBodyStart);
    pair(CheckBox4, CheckBox5, &CleanReplOptions::toEnd);
    pair(CheckBox5, CheckBox4, &CleanReplOptions::toBodyEnd);

    // Listening to RadioButton1 is enough, because choosing Leave also toggles it. Replace All is
    // disabled but not unchecked, so its setting is still there on return to Remove.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        CheckBox10->setEnabled(on);
        UpdateMemos();
    });
    for (QRadioButton* pass : {RadioButton4, RadioButton3, RadioButton5}) {
        // A change of pass toggles two buttons, one off and one on; reacting only to the one
        // turned on runs SetRb once.
        connect(pass, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                SetRb();
        });
    }

    // The pass buttons have no caption of their own: each is called by its group's title.
    NameAfter(RadioButton4, {GroupBox2});
    NameAfter(RadioButton3, {GroupBox1});
    NameAfter(RadioButton5, {GroupBox3});
    Label1->setBuddy(Memo1);
    Label2->setBuddy(Memo2);
    Label4->setBuddy(Memo3);

    // The handler above was connected after the options were loaded, so the first state has to be
    // set by hand.
    CheckBox10->setEnabled(o.remove);
    SetRb();
}

// Common is the fallback when neither of the other two buttons is checked.
void TCleanRepl1::SetRb() {
    CleanPass pass = CleanPass::Common;
    if (RadioButton3->isChecked())
        pass = CleanPass::Html;
    else if (RadioButton5->isChecked())
        pass = CleanPass::Advanced;
    options().pass = pass;
    // Disabling a group disables its children, but enabling it again leaves alone a child that was
    // disabled by itself: CheckBox10 stays disabled under Leave after a visit to another pass.
    GroupBox2->setEnabled(pass == CleanPass::Common);
    GroupBox1->setEnabled(pass == CleanPass::Html);
    GroupBox3->setEnabled(pass == CleanPass::Advanced);
    UpdateMemos();
}

// For example, with Common, Remove and CheckBox3 checked and both end boxes off, Memo1 is inactive
// while Memo2 and Memo3 are active. In the other two passes all three are inactive.
void TCleanRepl1::UpdateMemos() {
    const bool common = RadioButton4->isChecked();
    SetFieldActive(Memo1, common && !CheckBox2->isChecked() && !CheckBox3->isChecked());
    SetFieldActive(Memo2, common && !CheckBox4->isChecked() && !CheckBox5->isChecked());
    SetFieldActive(Memo3, common && RadioButton1->isChecked());
}

}  // namespace qv
