// The window "Cleaner & Replacer" driven through its controls: the pass buttons and the
// groups, the range boxes and the memos, the check before the run, runs over real files,
// Esc, and the settings written at close.
#include "tools/text/CleanReplForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"

namespace qv {
namespace {

using test::AppFolder;
using test::ClickBox;
using test::Control;
using test::ReadBytes;
using test::WriteBytes;

// A memo counts as grey when its text background has the colour of the window around it. Only the
// palette is compared, not the enabled state, so the tests below check the two separately: a memo
// could be disabled and still look white, or the other way round.
bool Grey(QPlainTextEdit* memo) {
    return memo->palette().color(QPalette::Base) == memo->palette().color(QPalette::Window);
}

// Adds nothing of its own: the test folder, its files and its settings come from the base fixture.
class CleanReplFormTest : public test::AppFolderTest {};

// Walks through the three pass buttons and back to the first. After each click the test looks at
// both sides, the groups on the screen and the pass in the options struct, because the run reads
// the struct and not the buttons.
TEST_F(CleanReplFormTest, PassButtonsEnableTheirGroupAndGreyTheMemos) {
    TCleanRepl1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Cleaner & Replacer");
    auto* common = Control<QGroupBox>(w, "GroupBox2");
    auto* html = Control<QGroupBox>(w, "GroupBox1");
    auto* advanced = Control<QGroupBox>(w, "GroupBox3");
    auto* memo1 = Control<QPlainTextEdit>(w, "Memo1");
    auto* memo3 = Control<QPlainTextEdit>(w, "Memo3");
    EXPECT_TRUE(Control<QRadioButton>(w, "RadioButton4")->isChecked());
    EXPECT_TRUE(common->isEnabled());
    EXPECT_FALSE(html->isEnabled());
    EXPECT_FALSE(advanced->isEnabled());
    // A child of a disabled group box reports itself disabled in Qt, so this holds for a box
    // inside a group that is off.
    EXPECT_FALSE(Control<QCheckBox>(w, "CheckBox6")->isEnabled());
    EXPECT_FALSE(Grey(memo1));
    // Without wrapping, a new line seen in the memo is a real line break of the marker and not one
    // made by the memo's width.
    EXPECT_EQ(memo1->lineWrapMode(), QPlainTextEdit::NoWrap);

    ClickBox(Control<QRadioButton>(w, "RadioButton3"));
    EXPECT_EQ(w.options().pass, CleanPass::Html);
    EXPECT_FALSE(common->isEnabled());
    EXPECT_TRUE(html->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox9")->isEnabled());
    EXPECT_FALSE(advanced->isEnabled());
    // The memos belong to the Common group, so they must look unavailable as soon as another pass
    // is chosen.
    EXPECT_TRUE(Grey(memo1) && Grey(memo3));

    ClickBox(Control<QRadioButton>(w, "RadioButton5"));
    EXPECT_EQ(w.options().pass, CleanPass::Advanced);
    EXPECT_FALSE(html->isEnabled());
    EXPECT_TRUE(advanced->isEnabled());

    ClickBox(Control<QRadioButton>(w, "RadioButton4"));
    EXPECT_EQ(w.options().pass, CleanPass::Common);
    EXPECT_TRUE(common->isEnabled());
    // The way back has to restore the colour as well as the enabled state; a memo left grey would
    // look locked while it takes text.
    EXPECT_FALSE(Grey(memo1) || Grey(memo3));
    EXPECT_TRUE(memo1->isEnabled());
}

// The two boxes of a pair name two different places for the same end of the range, so at most one
// may be on, and while one is on the marker memo has no say.
TEST_F(CleanReplFormTest, RangeBoxesExcludeEachOtherAndLeaveGreysTheReplacement) {
    TCleanRepl1 w;
    w.show();
    // Each pair: the two boxes and the memo they stand in for.
    const struct {
        const char *first, *second, *memo;
    } pairs[] = {{"CheckBox2", "CheckBox3", "Memo1"}, {"CheckBox4", "CheckBox5", "Memo2"}};
    // Three clicks per pair: the first box goes on and locks the memo, the second takes over from
    // it, and a second click on the second box leaves both off and frees the memo.
    for (const auto& p : pairs) {
        auto* a = Control<QCheckBox>(w, p.first);
        auto* b = Control<QCheckBox>(w, p.second);
        auto* memo = Control<QPlainTextEdit>(w, p.memo);
        ClickBox(a);
        EXPECT_TRUE(a->isChecked());
        EXPECT_FALSE(memo->isEnabled());
        EXPECT_TRUE(Grey(memo));
        ClickBox(b);
        EXPECT_TRUE(b->isChecked());
        EXPECT_FALSE(a->isChecked()) << p.first;
        // Turning the first box off must not free the memo here, since the second box has just
        // come on and still stands in for the marker.
        EXPECT_FALSE(memo->isEnabled());
        ClickBox(b);
        EXPECT_FALSE(a->isChecked() || b->isChecked());
        EXPECT_TRUE(memo->isEnabled());
        EXPECT_FALSE(Grey(memo));
    }
    auto* memo3 = Control<QPlainTextEdit>(w, "Memo3");
    auto* replaceAll = Control<QCheckBox>(w, "CheckBox10");
    // Leave keeps only the marked range, so there is nothing to put in its place, and the
    // replacement and Replace All are both locked.
    ClickBox(Control<QRadioButton>(w, "RadioButton2"));
    EXPECT_FALSE(w.options().remove);
    EXPECT_FALSE(memo3->isEnabled() || replaceAll->isEnabled());
    EXPECT_TRUE(Grey(memo3));
    // A pass change and back keeps Leave's rule.
    ClickBox(Control<QRadioButton>(w, "RadioButton5"));
    ClickBox(Control<QRadioButton>(w, "RadioButton4"));
    EXPECT_FALSE(memo3->isEnabled() || replaceAll->isEnabled());
    ClickBox(Control<QRadioButton>(w, "RadioButton1"));
    EXPECT_TRUE(w.options().remove);
    EXPECT_TRUE(memo3->isEnabled() && replaceAll->isEnabled());
    EXPECT_FALSE(Grey(memo3));
}

// The first click has no start marker and no start box, so the check stops the run with a message
// and the file keeps its bytes. The second click has a start box and goes through.
TEST_F(CleanReplFormTest, EmptyStartMarkerAsksForOneAndRunsNothing) {
    TCleanRepl1 w;
    w.show();
    const std::string f = Make("a.txt", "abc\n");
    std::vector<std::string> files{f};
    w.setSelectedFiles(&files);
    QString text;
    // The handler is set before the click because the message box comes up while the click is
    // still being handled.
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    Control<QPushButton>(w, "Button1")->click();
    EXPECT_EQ(text, "Type something to the first field");
    EXPECT_EQ(ReadBytes(f), "abc\n");
    // A start box is a start too.
    ClickBox(Control<QCheckBox>(w, "CheckBox2"));
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo2"), "b");
    Control<QPushButton>(w, "Button1")->click();
    // The range runs from the beginning of the file up to the end marker. Inclusive is off, so the
    // marker b stays and only the a goes.
    EXPECT_EQ(ReadBytes(f), "bc\n");
}

// One window does three runs over the same two files, so the controls carry over from run to run
// and each step changes only what it needs.
TEST_F(CleanReplFormTest, RunsThePassesOverRealFiles) {
    TCleanRepl1 w;
    w.show();
    const std::string a = Make("a.txt", "x<s>1</s>y<S>2</s>z\n");
    const std::string b = Make("b.htm", "one\r\ntwo\r\nthree\r\n");
    std::vector<std::string> files{a, b};
    w.setSelectedFiles(&files);
    // Markers typed into the memos; Enter in a memo is a line break of the marker.
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo1"), "<s>");
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo2"), "</s>");
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo3"), "-");
    ClickBox(Control<QCheckBox>(w, "CheckBox10"));
    Control<QPushButton>(w, "Button1")->click();
    // Both ranges are replaced and the markers stay, as Inclusive is off. The second start marker
    // is in upper case in the file and lower case in the memo, so markers match without regard to
    // case.
    EXPECT_EQ(ReadBytes(a), "x<s>-</s>y<S>-</s>z\n");
    // A file without the start marker comes through with the same bytes, its CR LF line breaks
    // included.
    EXPECT_EQ(ReadBytes(b), "one\r\ntwo\r\nthree\r\n");

    auto* memo1 = Control<QPlainTextEdit>(w, "Memo1");
    memo1->clear();
    QTest::keyClicks(memo1, "one");
    QTest::keyClick(memo1, Qt::Key_Return);
    QTest::keyClicks(memo1, "two");
    // The memo's line break reaches the option as CR LF, so the marker spans the first two lines
    // of b.htm.
    EXPECT_EQ(w.options().startMarker, "one\r\ntwo");
    // With no end marker and Inclusive on, the range is the start marker alone.
    Control<QPlainTextEdit>(w, "Memo2")->clear();
    ClickBox(Control<QCheckBox>(w, "CheckBox1"));  // Inclusive: the marker itself goes
    Control<QPushButton>(w, "Button1")->click();
    // The two marker lines became the replacement typed for the first run. The line break after
    // "two" is not part of the marker, so it stays.
    EXPECT_EQ(ReadBytes(b), "-\r\nthree\r\n");

    ClickBox(Control<QRadioButton>(w, "RadioButton5"));
    ClickBox(Control<QCheckBox>(w, "CheckBox13"));
    // The file is written anew because the first run changed it. The empty line and the line of
    // two spaces at its end are to go, and the line break after the a is to stay.
    WriteBytes(a, "a\n\n  \n");
    Control<QPushButton>(w, "Button1")->click();
    EXPECT_EQ(ReadBytes(a), "a\n");
}

// Preview takes the same path as a run up to the writing: the options are checked, the text is
// converted, and the result is shown as a diff instead of being saved.
TEST_F(CleanReplFormTest, PreviewChecksTheMarkersShowsTheDiffAndWritesNothing) {
    TCleanRepl1 w;
    w.show();
    const std::string a = Make("a.txt", "x<s>1</s>y\nkeep\n");
    std::vector<std::string> files{a};
    w.setSelectedFiles(&files);
    EXPECT_EQ(Control<QPushButton>(w, "PreviewButton")->text(), "Preview");
    // The check before a run comes first, as for Process.
    QString message;
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    Control<QPushButton>(w, "PreviewButton")->click();
    EXPECT_EQ(message, "Type something to the first field");

    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo1"), "<s>");
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo2"), "</s>");
    QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo3"), "-");
    const test::PreviewShown shown = test::PressPreview(w);
    EXPECT_EQ(shown.title, QString::fromStdString("Preview: " + a));
    EXPECT_EQ(shown.close, "Close");  // from the language file, as every caption
    EXPECT_EQ(shown.text, QString::fromStdString("--- " + a + "\n+++ " + a +
                                                 "\n@@ -1,2 +1,2 @@\n"
                                                 "-x<s>1</s>y\n"
                                                 "+x<s>-</s>y\n"
                                                 " keep"));
    // The file must still hold the text from before the preview.
    EXPECT_EQ(ReadBytes(a), "x<s>1</s>y\nkeep\n");
}

// Opens the window twice over one settings file: the first window starts from settings written by
// hand and changes some, the second must show what the first one stored.
TEST_F(CleanReplFormTest, SettingsWrittenAtCloseAndReadBack) {
    // Remove=0 selects Leave. Keys that are not here take the defaults of the options struct, so
    // Inclusive opens unchecked.
    app.WriteSettings("[CleanRepl]\nRemove=0\nOptimize=1\n");
    {
        // The window lives in its own block, so it is closed and destroyed before the settings are
        // read.
        TCleanRepl1 w;
        w.show();
        EXPECT_TRUE(Control<QRadioButton>(w, "RadioButton2")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox9")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(w, "CheckBox1")->isChecked());
        ClickBox(Control<QRadioButton>(w, "RadioButton1"));
        ClickBox(Control<QCheckBox>(w, "CheckBox1"));
        ClickBox(Control<QCheckBox>(w, "CheckBox2"));  // not stored
        ClickBox(Control<QRadioButton>(w, "RadioButton5"));
        ClickBox(Control<QCheckBox>(w, "CheckBox14"));
        QTest::keyClicks(Control<QPlainTextEdit>(w, "Memo3"), "kept?");
        w.close();
    }
    IniFile settings(app.Settings());
    // The stored boxes are Remove, Inclusive and Replace All, four of the HTML pass and four of
    // the Advanced pass, which makes eleven. A new stored option changes this number.
    EXPECT_EQ(settings.ReadSection("CleanRepl").size(), 11u);
    EXPECT_EQ(settings.ReadString("CleanRepl", "Remove", ""), "1");
    EXPECT_EQ(settings.ReadString("CleanRepl", "Inclusive", ""), "1");
    // Optimize was read from the file and not touched in the window, so it has to be written back
    // as it was.
    EXPECT_EQ(settings.ReadString("CleanRepl", "Optimize", ""), "1");
    EXPECT_EQ(settings.ReadString("CleanRepl", "EmptyStrings", ""), "1");
    // Replace All was neither in the file nor clicked: options at their default are written too.
    EXPECT_EQ(settings.ReadString("CleanRepl", "ReplAll", ""), "0");

    TCleanRepl1 again;
    again.show();
    EXPECT_TRUE(Control<QRadioButton>(again, "RadioButton1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(again, "CheckBox1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(again, "CheckBox14")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(again, "CheckBox2")->isChecked());
    // The first window was closed on the Advanced pass, yet the next one opens on Common.
    EXPECT_TRUE(Control<QRadioButton>(again, "RadioButton4")->isChecked());
    EXPECT_TRUE(Control<QPlainTextEdit>(again, "Memo3")->toPlainText().isEmpty());
}

// Esc closes the window whichever control has the focus: a keyboard user need not look
// for one that lets it through.
TEST_F(CleanReplFormTest, EscClosesFromEveryControl) {
    const struct {
        const char* name;
        // What the row expects of Esc in this control.
        bool closes;
    } rows[] = {{"Memo1", true},     {"Memo3", true},     {"RadioButton3", true},
                {"Button1", true},   {"CheckBox1", true}, {"RadioButton2", true},
                {"CheckBox10", true}};
    // Each row gets a new window, because the row before it closed its own.
    for (const auto& r : rows) {
        TCleanRepl1 w;
        w.show();
        QWidget* target = Control<QWidget>(w, r.name);
        target->setFocus();
        // Press and release are sent apart so the test can look at the window between them: it
        // closes on the release.
        QTest::keyPress(target, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << r.name << ": the press alone does nothing";
        QTest::keyRelease(target, Qt::Key_Escape);
        EXPECT_EQ(!w.isVisible(), r.closes) << r.name;
    }
}

}  // namespace
}  // namespace qv
