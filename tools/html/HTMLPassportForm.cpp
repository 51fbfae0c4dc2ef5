/*
 * Lays out the controls of the passport window and ties the editable ones to the options of the
 * tool the window owns, so what the user types is what a run works with. Data also flows back: the
 * tool's preparation may rewrite the text options, after which it calls a callback that copies
 * them into the line edits. The constructor has to create the controls first, because the layouts,
 * the bindings and the callback all work through the member pointers.
 */
#include "tools/html/HTMLPassportForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "gui/FormHelpers.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

QPlainTextEdit* NewDelimiter(QWidget* parent, const char* name) {
    auto* memo = Named(new QPlainTextEdit(parent), name);
    // Without wrapping, a line break seen in the memo is a real one, which matters because a
    // delimiter may span lines.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field, so a tab character cannot be typed into a delimiter with
    // that key.
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(44);
    return memo;
}

}  // namespace

// The passport tool of the window: the fields its preparation fills in are shown in the
// window too.
class THTMLPassport1::Tool : public HtmlPassport {
  public:
    // The base goes first because the callback shows what it left in the options. If it throws,
    // the callback is skipped and the fields stay as they were.
    void Prepare() override {
        HtmlPassport::Prepare();
        if (prepared)
            prepared();
    }
    // Set by the window's constructor. Until then it is empty, and calling an empty std::function
    // would throw, hence the check before the call.
    std::function<void()> prepared;
};

// Handing a Tool to the base here is what makes the later static_casts of tool() valid.
THTMLPassport1::THTMLPassport1(QWidget* parent) : ToolWindow(std::make_unique<Tool>(), parent) {
    setObjectName("HTMLPassport1");
    setWindowTitle(QStringLiteral("HTML Passport"));

    Label1 = Named(new QLabel(QStringLiteral("Title"), this), "Label1");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Advanced"), this), "GroupBox1");
    Label2 =
        Named(new QLabel(QStringLiteral("Keywords (type through commas, e.g. music,mp3,download)"),
                         GroupBox1),
              "Label2");
    Edit12 = Named(new QLineEdit(GroupBox1), "Edit12");
    Label3 = Named(new QLabel(QStringLiteral("Description:"), GroupBox1), "Label3");
    Edit13 = Named(new QLineEdit(GroupBox1), "Edit13");
    Label4 = Named(new QLabel(QStringLiteral("Author"), GroupBox1), "Label4");
    Edit14 = Named(new QLineEdit(GroupBox1), "Edit14");
    CheckBox7 = Named(new QCheckBox(QStringLiteral("Protect from caching in browsers"), GroupBox1),
                      "CheckBox7");
    // These texts go through no formatting, so both percent signs show on screen, just as the code
    // is typed into a field.
    Label5 = Named(new QLabel(QStringLiteral("%%1 - File name"), this), "Label5");
    Label6 = Named(new QLabel(QStringLiteral("%%2 - Date."), this), "Label6");
    Label8 = Named(new QLabel(QStringLiteral("%%3 - Current title"), this), "Label8");
    Label9 = Named(new QLabel(QStringLiteral("%%4 - Current keywords"), this), "Label9");
    Label10 = Named(new QLabel(QStringLiteral("%%5 - Current description"), this), "Label10");
    Label11 = Named(new QLabel(QStringLiteral("%%6 - Current author"), this), "Label11");
    Label12 = Named(new QLabel(QStringLiteral("%%7 - between"), this), "Label12");
    edit2 = NewDelimiter(this, "edit2");
    Label13 = Named(new QLabel(QStringLiteral("and"), this), "Label13");
    edit3 = NewDelimiter(this, "edit3");
    Label14 = Named(new QLabel(QStringLiteral("%%8 - between"), this), "Label14");
    edit4 = NewDelimiter(this, "edit4");
    Label15 = Named(new QLabel(QStringLiteral("and"), this), "Label15");
    edit5 = NewDelimiter(this, "edit5");
    // The names go to the process button, the status line, the progress bar and the preview
    // button, in that order. The members below only point at what the frame made.
    const Frame frame = makeFrame("Button1", "Label7", "ProgressBar1", "PreviewButton");
    Button1 = frame.process;
    PreviewButton = frame.preview;
    Label7 = frame.status;
    ProgressBar1 = frame.progress;

    auto* advanced = new QVBoxLayout(GroupBox1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label2, Edit12, Label3, Edit13, Label4, Edit14, CheckBox7})
        advanced->addWidget(w);
    // The code labels in two columns.
    auto* codes = new QGridLayout;
    // Label7 is absent from this grid because that name belongs to the frame's status line.
    codes->addWidget(Label5, 0, 0);
    codes->addWidget(Label6, 0, 1);
    codes->addWidget(Label8, 1, 0);
    codes->addWidget(Label9, 1, 1);
    codes->addWidget(Label10, 2, 0);
    codes->addWidget(Label11, 2, 1);
    auto* between = new QGridLayout;
    between->addWidget(Label12, 0, 0);
    between->addWidget(edit2, 0, 1);
    between->addWidget(Label13, 0, 2);
    between->addWidget(edit3, 0, 3);
    between->addWidget(Label14, 1, 0);
    between->addWidget(edit4, 1, 1);
    between->addWidget(Label15, 1, 2);
    between->addWidget(edit5, 1, 3);
    // The memo columns share the spare width equally, while the labels between them keep their
    // own.
    between->setColumnStretch(1, 1);
    between->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(GroupBox1);
    layout->addLayout(codes);
    layout->addLayout(between);
    layout->addSpacing(8);
    frame.stackInto(layout);
    // The window is held at its size hint and cannot be resized, so the minimum width of Edit1
    // below also sets a lower limit for the window's width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Edit1->setMinimumWidth(420);

    // The fields are read for each file, so a change during a run counts from the next.
    HtmlPassportOptions& o = options();
    BindLineEdit(Edit1, o.title);
    BindLineEdit(Edit12, o.keywords);
    BindLineEdit(Edit13, o.description);
    BindLineEdit(Edit14, o.author);
    BindCheck(CheckBox7, o.noCache);
    // Each row of memos is one pair: edit2 and edit3 enclose the text for %%7, edit4 and edit5 the
    // text for %%8.
    BindMemo(edit2, o.open7);
    BindMemo(edit3, o.close7);
    BindMemo(edit4, o.open8);
    BindMemo(edit5, o.close8);
    static_cast<Tool&>(tool()).prepared = [this] { ShowFields(); };
    closeOnEscIn({Edit1, Edit12, Edit13, Edit14});

    // What a screen reader calls each field: its label, and for the second field of a
    // pair the code's label with the "and" before it.
    for (auto [label, field] : {std::pair<QLabel*, QWidget*>{Label1, Edit1},
                                {Label2, Edit12},
                                {Label3, Edit13},
                                {Label4, Edit14},
                                {Label12, edit2},
                                {Label14, edit4}})
        label->setBuddy(field);
    NameAfter(edit3, {Label12, Label13});
    NameAfter(edit5, {Label14, Label15});
}

// Runs from within the tool's Prepare. Only the four line edits are refreshed; the check box and
// the memos are left as the user set them.
void THTMLPassport1::ShowFields() {
    const HtmlPassportOptions& o = options();
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {Edit1, &o.title}, {Edit12, &o.keywords}, {Edit13, &o.description}, {Edit14, &o.author}};
    for (const auto& [edit, value] : fields) {
        // Setting a line edit's text moves the cursor to the end and drops the undo history, so a
        // field that already shows the value is left untouched.
        if (edit->text() != ToQString(*value))
            edit->setText(ToQString(*value));
    }
}

}  // namespace qv
