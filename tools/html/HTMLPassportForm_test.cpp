// The window "HTML Passport" on real pages: its captions, the stored fields in their order,
// the codes the preparation puts into empty fields, the delimiter memos, the empty list.
#include "tools/html/HTMLPassportForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"

namespace qv {
namespace {

using test::ClickBox;
using test::Control;
using test::ReadBytes;

// Adds nothing of its own to the shared fixture; it only gives these tests their suite name.
class HTMLPassportFormTest : public test::AppFolderTest {};

// Follows the fields from the settings file into the window and, after a close, back into the
// file.
TEST_F(HTMLPassportFormTest, CaptionsAndStoredFields) {
    // Only two keys are given, so the other text fields start empty and NoCache=1 must show as a
    // checked box.
    app.WriteSettings("[HTMLPassport]\nTitle=My %%1 page\nNoCache=1\n");
    THTMLPassport1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "HTML Passport");
    // Label7 stands last because it is the status line of the frame, checked here with the text it
    // has before a run.
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Title"},
        {"Label2", "Keywords (type through commas, e.g. music,mp3,download)"},
        {"Label3", "Description:"},
        {"Label4", "Author"},
        {"Label5", "%%1 - File name"},
        {"Label6", "%%2 - Date."},
        {"Label8", "%%3 - Current title"},
        {"Label9", "%%4 - Current keywords"},
        {"Label10", "%%5 - Current description"},
        {"Label11", "%%6 - Current author"},
        {"Label12", "%%7 - between"},
        {"Label13", "and"},
        {"Label14", "%%8 - between"},
        {"Label15", "and"},
        {"Label7", "Waiting..."},
    };
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Control<QLabel>(w, name)->text(), text) << name;
    EXPECT_EQ(Control<QGroupBox>(w, "GroupBox1")->title(), "Advanced");
    EXPECT_EQ(Control<QCheckBox>(w, "CheckBox7")->text(), "Protect from caching in browsers");
    EXPECT_EQ(Control<QPushButton>(w, "Button1")->text(), "Process");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "My %%1 page");
    EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox7")->isChecked());

    Control<QLineEdit>(w, "Edit12")->setText("a,b");
    Control<QLineEdit>(w, "Edit14")->setText("Me");
    Control<QPlainTextEdit>(w, "edit2")->setPlainText("<h1>");  // not stored
    // The box was loaded as checked, so one click clears it and the stored value must turn from 1
    // to 0.
    ClickBox(Control<QCheckBox>(w, "CheckBox7"));
    w.close();
    // Opened after the close, since closing the window is what stores the fields.
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("HTMLPassport", "NoCache", "?"), "0");
    EXPECT_EQ(settings.ReadString("HTMLPassport", "Title", "?"), "My %%1 page");
    EXPECT_EQ(settings.ReadString("HTMLPassport", "Keywords", "?"), "a,b");
    // The default "?" would come back if the key were missing, so an empty result shows that the
    // untouched field was written as an empty value.
    EXPECT_EQ(settings.ReadString("HTMLPassport", "Description", "?"), "");
    EXPECT_EQ(settings.ReadString("HTMLPassport", "Author", "?"), "Me");
    // The five are Title, Keywords, Description, Author and NoCache. The text put into edit2 above
    // would show up as a sixth if delimiters were stored.
    EXPECT_EQ(settings.ReadSection("HTMLPassport").size(), 5u);  // the delimiters are not stored
}

// Two runs on the same page, so the second one starts from the title the first one wrote.
TEST_F(HTMLPassportFormTest, EmptyFieldsTakeTheirCodesAndTheDelimitersFeedTheCodes) {
    THTMLPassport1 w;
    w.show();
    const std::string page =
        Make("news.html",
             "<html><head>\r\n<TITLE>Old</TITLE>\r\n<meta name=\"keywords\" content=\"a,b\">\r\n"
             "</head><body><h1>Fresh\r\nnews</h1></body></html>\r\n");
    // The window is given the address of this vector, so it has to be a named local that is still
    // there when the button is pressed.
    std::vector<std::string> selected{page};
    w.setSelectedFiles(&selected);
    Control<QLineEdit>(w, "Edit1")->setText("%%7 on %%1");
    Control<QPlainTextEdit>(w, "edit2")->setPlainText("<h1>");
    Control<QPlainTextEdit>(w, "edit3")->setPlainText("</h1>");
    // The run has ended by the time the click returns, so the checks follow without waiting.
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    // The codes of the preparation are shown, so the window says what the run kept.
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "%%7 on %%1");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit12")->text(), "%%4");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit13")->text(), "%%5");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit14")->text(), "%%6");
    // %%7 gives the text between the heading tags, "Fresh", CR LF, "news", and %%1 gives "news",
    // the file name without its extension. The keywords survive because their field holds %%4, the
    // current value. No description or author tag appears, as the page had none for %%5 and %%6 to
    // repeat.
    EXPECT_EQ(ReadBytes(page),
              "<html><head>\r\n<title>Fresh\r\nnews on news</title>\r\n"
              "<meta name=\"keywords\" content=\"a,b\">\r\n"
              "</head><body><h1>Fresh\r\nnews</h1></body></html>\r\n");

    // A multi-line delimiter is matched with its CR LF break.
    Control<QLineEdit>(w, "Edit1")->setText("%%8");
    // The first run's title contains "Fresh" too, but only the heading has <h1> in front of it.
    // What lies between the two delimiters is then just "news".
    Control<QPlainTextEdit>(w, "edit4")->setPlainText("<h1>Fresh\n");
    Control<QPlainTextEdit>(w, "edit5")->setPlainText("</h1>");
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    // Searching from the head tag to the end of the title line shows that the earlier title was
    // replaced and not joined by a second one.
    EXPECT_NE(ReadBytes(page).find("<head>\r\n<title>news</title>\r\n"), std::string::npos);
}

TEST_F(HTMLPassportFormTest, NoPageIsNoHtmlAndFieldsStayEmpty) {
    THTMLPassport1 w;
    w.show();
    // The content looks like HTML, but a .txt file does not count as a page.
    std::vector<std::string> selected{Make("notes.txt", "<title>x</title>\n")};
    w.setSelectedFiles(&selected);
    QString message;
    // Must be set up before the click: the message box is modal, so the click does not return
    // while it is open.
    test::OnNextModal([&](QWidget* box) { message = static_cast<QMessageBox*>(box)->text(); });
    QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    EXPECT_EQ(message, "No HTML files found");
    // An empty title field would have received its code from the preparation, so this shows that
    // the fields were not filled in.
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "");
    EXPECT_EQ(ReadBytes(selected[0]), "<title>x</title>\n");
}

TEST_F(HTMLPassportFormTest, PreviewShowsTheSelectedPagesDiffAndWritesNothing) {
    const std::string page =
        Make("news.html",
             "<html>\r\n<head>\r\n<title>News</title>\r\n<meta name=\"keywords\" "
             "content=\"a,b\">\r\n</head>\r\n<body><h1>Today</h1></body></html>\r\n");
    // The title is already what "My %%1 page" yields for first.htm, with "first" put in for %%1.
    const std::string first =
        Make("first.htm", "<html><head>\n<title>My first page</title></head>\n");
    const std::string notes = Make("notes.txt", "<title>x</title>\n");
    // Takes the path and bytes of each regular file in the folder, so comparing two results
    // reveals a changed, added or removed file. The sort is needed because a directory iterator
    // has no fixed order.
    const auto folder = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(app.path()))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().string(), ReadBytes(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    // The first page is read-only: a run leaves it alone.
    std::filesystem::permissions(first, std::filesystem::perms::owner_read);
    THTMLPassport1 w;
    w.show();
    Control<QLineEdit>(w, "Edit1")->setText("My %%1 page");
    // The current page is last and a file that is no page is first, so a preview that simply took
    // the first entry would fail both checks below.
    std::vector<std::string> selected{notes, first, page};
    w.setSelectedFiles(&selected);
    w.setCurrentFile(page);  // the row selected in the main window
    EXPECT_EQ(Control<QPushButton>(w, "PreviewButton")->text(), "Preview");
    const auto before = folder();

    const test::PreviewShown shown = test::PressPreview(w);
    EXPECT_EQ(shown.title, QString::fromStdString("Preview: " + page));
    // The page has six lines and only the third changes, hence 1,6 on both sides of the hunk
    // header. The CR LF breaks of the page appear as plain line feeds in the shown text.
    EXPECT_EQ(shown.text, QString::fromStdString("--- " + page + "\n+++ " + page +
                                                 "\n"
                                                 "@@ -1,6 +1,6 @@\n"
                                                 " <html>\n"
                                                 " <head>\n"
                                                 "-<title>News</title>\n"
                                                 "+<title>My news page</title>\n"
                                                 " <meta name=\"keywords\" content=\"a,b\">\n"
                                                 " </head>\n"
                                                 " <body><h1>Today</h1></body></html>"));
    // Removed lines on red, added ones on green, the others plain.
    ASSERT_EQ(shown.backgrounds.size(), 10);
    const QColor removed = shown.backgrounds[5], added = shown.backgrounds[6];
    // Comparing the channels rather than an exact colour lets the shade vary as long as red
    // dominates here and green below.
    EXPECT_TRUE(removed.isValid() && removed.red() > removed.green())
        << removed.name().toStdString();
    EXPECT_TRUE(added.isValid() && added.green() > added.red()) << added.name().toStdString();
    // The unchanged lines of the hunk; the three header lines before them are not checked.
    for (const int plain : {3, 4, 7, 8, 9})
        EXPECT_FALSE(shown.backgrounds[plain].isValid()) << plain;
    EXPECT_EQ(folder(), before);

    // Without a selected page, the first page the tool works on; one that the run would
    // leave alone says so.
    w.setCurrentFile(notes);
    const test::PreviewShown none = test::PressPreview(w);
    EXPECT_EQ(none.title, QString::fromStdString("Preview: " + first));
    EXPECT_EQ(none.text, "The file would stay as it is.");
    EXPECT_EQ(folder(), before);
}

}  // namespace
}  // namespace qv
