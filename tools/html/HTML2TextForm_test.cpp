// The window "HTML To Text" on real pages: options from and to the settings file, new
// texts and conversion in place from the Process button, the empty-list message.
#include "tools/html/HTML2TextForm.h"

#include <QCheckBox>
#include <QLabel>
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

class HTML2TextFormTest : public test::AppFolderTest {};

// Checks both directions between the settings file and the boxes: one value comes from the file,
// the other from the default.
TEST_F(HTML2TextFormTest, ControlsShowTheStoredOptionsAndStoreThemAtClose) {
    // NewFiles is left out here, so the second box has to show its default, which is on.
    app.WriteSettings("[html2text]\nLinkAddr=0\n");
    THTML2Text1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "HTML To Text");
    auto* links = Control<QCheckBox>(w, "CheckBox1");
    auto* newFiles = Control<QCheckBox>(w, "CheckBox2");
    EXPECT_EQ(links->text(), "Type link addresses after links");
    EXPECT_EQ(newFiles->text(), "Create new files");
    EXPECT_FALSE(links->isChecked());
    EXPECT_TRUE(newFiles->isChecked());
    EXPECT_EQ(Control<QPushButton>(w, "Button1")->text(), "Process");
    EXPECT_EQ(Control<QLabel>(w, "Label1")->text(), "Waiting...");
    ClickBox(links);
    ClickBox(newFiles);
    // The settings are opened only after the close, since the expected values are those stored at
    // that point. Both clicks turned a box over, so 0 became 1 and the default 1 became 0.
    w.close();
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("html2text", "LinkAddr", ""), "1");
    EXPECT_EQ(settings.ReadString("html2text", "NewFiles", ""), "0");
}

// Runs the same window three times on one list: new files, in place with the new name taken, and
// in place with the name free. Both options start switched on.
TEST_F(HTML2TextFormTest, ProcessWritesNewTextsThenConvertsInPlace) {
    THTML2Text1 w;
    w.show();
    std::vector<std::string> selected{
        Make("page.htm", "<title>T</title><body>See <a href=\"x.htm\">x</a></body>\n"),
        Make("notes.txt", "text\n")};
    w.setSelectedFiles(&selected);
    auto* process = Control<QPushButton>(w, "Button1");
    QTest::mouseClick(process, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(app.path() / "page.txt"), "See  [x.htm] \n");
    // With new files switched on the page itself has to stay.
    EXPECT_TRUE(std::filesystem::exists(selected[0]));

    // In place, without link addresses; the text written before keeps the page's old name.
    ClickBox(Control<QCheckBox>(w, "CheckBox1"));
    ClickBox(Control<QCheckBox>(w, "CheckBox2"));
    QString message;
    // The handler is set before the click because the message box opens while the click is still
    // being handled.
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    QTest::mouseClick(process, Qt::LeftButton);
    // page.txt from the first run takes the name page.htm would get. The count is 1, so notes.txt
    // is not reported as a failure.
    EXPECT_EQ(message, "Files that could not be changed: 1\n" + ToQString(selected[0]) +
                           ": converted, but the new name is taken; the result kept the old name");
    EXPECT_EQ(ReadBytes(selected[0]), "See x\n");
    EXPECT_EQ(ReadBytes(app.path() / "page.txt"), "See  [x.htm] \n");
    // Removing page.txt frees the name, and page.htm gets HTML again because the run before left
    // plain text in it.
    std::filesystem::remove(app.path() / "page.txt");
    Make("page.htm", "<body>again</body>\n");
    QTest::mouseClick(process, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(selected[0]));
    EXPECT_EQ(ReadBytes(app.path() / "page.txt"), "again\n");
    EXPECT_EQ(process->text(), "Process");
}

}  // namespace
}  // namespace qv
