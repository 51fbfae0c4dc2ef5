// The window "Text to HTML" on real files: stored options, the size box's typing rule,
// the font dialog, new pages and conversion in place, and a size that is not a number.
#include "tools/text/Text2HTMLForm.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

using test::AppFolder;
using test::ClickBox;
using test::Control;
using test::ReadBytes;
using test::WriteBytes;

// Builds the whole file a test expects. The tool joins its page with CR LF but saves it in the
// line break style of the source text, and the sources here use LF, so LF is expected throughout.
std::string Page(const std::string& open, const std::string& body, const std::string& close) {
    // The window tests run with the UTF-8 code page.
    return "<html><head><meta charset=\"utf-8\"></head><body>\n" + open + body + close +
           "\n</body></html>\n";
}

// Adds nothing to the base fixture, which supplies the folder, the files and the settings.
class Text2HTMLFormTest : public test::AppFolderTest {};

TEST_F(Text2HTMLFormTest, StoredFontMakesTheTagsAndTheEntryPointsAtThePage) {
    // Written before the window is built, since the stored options are looked for in its controls
    // right after it opens.
    app.WriteSettings("[Text2HTML]\nFontName=Arial\nFontSize=12\nBold=1\n");
    TText2HTML1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "Text to HTML");
    EXPECT_EQ(Control<QGroupBox>(w, "GroupBox1")->title(), "Font");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "Arial");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit2")->text(), "12");
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(w, "CheckBox2")->isChecked());
    // Links and new files are missing from the settings above, so these two show the defaults,
    // which are on.
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox3")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox4")->isChecked());
    std::vector<std::string> selected{Make("notes", "see http://a.com/. ok\n")};
    w.setSelectedFiles(&selected);
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    const std::string page = (app.path() / "notes.htm").string();
    // 12 points falls in the step from 12 to 13, which is HTML size 3. The address ends at the
    // full stop because a space follows it, so the full stop stays outside the link, while the
    // slash before it belongs to the address.
    EXPECT_EQ(ReadBytes(page),
              Page("<font size=\"3\"><font face=\"Arial\"><b><pre>",
                   "see <a href=\"http://a.com/\">http://a.com/</a>. ok\n", "</b></font></pre>"));
    // The caller's list now names the page instead of the text, so a later run in this window
    // works on the page.
    EXPECT_EQ(selected, std::vector<std::string>{page});
}

// Keys that are not digits must be dropped without blocking the ones that edit the text.
TEST_F(Text2HTMLFormTest, SizeBoxTakesDigitsOnlyAndItsEditingKeys) {
    TText2HTML1 w;
    w.show();
    auto* size = Control<QLineEdit>(w, "Edit2");
    size->setFocus();
    // Of these five keys only 1 and 4 are digits.
    QTest::keyClicks(size, "1x4 -");
    EXPECT_EQ(size->text(), "14");
    QTest::keyClick(size, Qt::Key_Backspace);
    EXPECT_EQ(size->text(), "1") << "Backspace edits the size";
    QTest::keyClicks(size, "4");
    QTest::keyClick(size, Qt::Key_Home);
    // Home puts the cursor before the 1 of 14, so Delete takes the 1 and leaves the 4.
    QTest::keyClick(size, Qt::Key_Delete);
    EXPECT_EQ(size->text(), "4");
    size->selectAll();
    // A digit typed over a selection replaces it, as in any line edit.
    QTest::keyClicks(size, "9");
    EXPECT_EQ(size->text(), "9");
    // The option follows the box at once, before the window is closed.
    EXPECT_EQ(w.options().fontSize, "9");
    QTest::keyClicks(Control<QLineEdit>(w, "Edit1"), "Courier");
    w.close();
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("Text2HTML", "FontSize", ""), "9");
    EXPECT_EQ(settings.ReadString("Text2HTML", "FontName", ""), "Courier");
}

// The text box must not swallow Esc, and closing this way must store the options just as the close
// in the test above does.
TEST_F(Text2HTMLFormTest, EscFromATextBoxClosesAndStoresTheOptions) {
    TText2HTML1 w;
    w.show();
    auto* name = Control<QLineEdit>(w, "Edit1");
    name->setFocus();
    QTest::keyClicks(name, "Arial");
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(IniFile(app.Settings()).ReadString("Text2HTML", "FontName", ""), "Arial");
}

// Drives the real font dialog: the handler sets a font and accepts while the click on Choose is
// still waiting for the dialog.
TEST_F(Text2HTMLFormTest, ChooseTakesTheFontFromTheDialog) {
    TText2HTML1 w;
    w.show();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    font.setBold(true);
    font.setItalic(true);
    QString family;
    test::OnNextModal([&](QWidget* dialog) {
        auto* fonts = qobject_cast<QFontDialog*>(dialog);
        ASSERT_NE(fonts, nullptr);
        fonts->setCurrentFont(font);
        // The family is read back from the dialog because a machine without the font asked for may
        // settle on another one.
        family = fonts->currentFont().family();
        fonts->accept();
    });
    QTest::mouseClick(Control<QPushButton>(w, "Button2"), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), family);
    EXPECT_EQ(Control<QLineEdit>(w, "Edit2")->text(), "14");
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox1")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox2")->isChecked());
    // The dialog fills only the controls; the options get the values through the bindings.
    EXPECT_EQ(w.options().fontSize, "14");
    EXPECT_TRUE(w.options().bold && w.options().italic);
}

// Converts two texts in place, one whose new name is free and one whose new name is already in
// use.
TEST_F(Text2HTMLFormTest, InPlaceKeepsTheNameWhenThePageExists) {
    TText2HTML1 w;
    // Both boxes are on by default, so these clicks turn links and new files off.
    ClickBox(Control<QCheckBox>(w, "CheckBox3"));
    ClickBox(Control<QCheckBox>(w, "CheckBox4"));
    std::vector<std::string> selected{Make("a.txt", "a@b.c <x>\n"), Make("notes.txt", "n\n")};
    // Has to exist before the run: this is the name that notes.txt would take.
    Make("notes.htm", "old\n");
    w.setSelectedFiles(&selected);
    QString message;
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    // The page that could not take its new name is reported, not passed over in silence.
    EXPECT_EQ(message, "Files that could not be changed: 1\n" + ToQString(selected[1]) +
                           ": converted, but the new name is taken; the result kept the old name");
    EXPECT_FALSE(std::filesystem::exists(selected[0]));
    // With links off the mail address stays plain text, but the angle brackets are still written
    // as entities.
    EXPECT_EQ(ReadBytes(app.path() / "a.htm"), Page("<pre>", "a@b.c &lt;x&gt;\n", "</pre>"));
    // The page was written over the text even though the file could not be renamed, and the older
    // notes.htm keeps its content.
    EXPECT_EQ(ReadBytes(selected[1]), Page("<pre>", "n\n", "</pre>"));
    EXPECT_EQ(ReadBytes(app.path() / "notes.htm"), "old\n");
}

// The size comes from the settings, as the box would not let the letters be typed. The tags are
// made from the options before a page is built, so the conversion to a number fails first and no
// page is written.
TEST_F(Text2HTMLFormTest, SizeThatIsNotANumberEndsTheRun) {
    app.WriteSettings("[Text2HTML]\nFontSize=12pt\n");
    TText2HTML1 w;
    std::vector<std::string> selected{Make("a.txt", "a\n")};
    w.setSelectedFiles(&selected);
    QString text;
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    EXPECT_EQ(text, "'12pt' is not a valid integer value.");
    EXPECT_FALSE(std::filesystem::exists(app.path() / "a.htm"));
}

}  // namespace
}  // namespace qv
