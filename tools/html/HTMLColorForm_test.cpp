// The window "HTML Color Manager": fields and swatches from the stored colours, the colour
// dialog (white first, then the colour last chosen), Browse with its three filters, and a
// run that writes the picture's path relative to each page.
#include "tools/html/HTMLColorForm.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"

namespace qv {
namespace {

using test::Control;
using test::ReadBytes;

class HTMLColorFormTest : public test::AppFolderTest {
  protected:
    // Reads the palette and not the painted pixels, so it tells what UpdateSwatch set last.
    static QColor Swatch(THTMLColor1& w, const char* name) {
        return Control<QFrame>(w, name)->palette().color(QPalette::Window);
    }
    // Clicks a swatch; the colour dialog that opens starts with what startedWith gets and
    // is closed with chosen.
    static void ChooseColor(THTMLColor1& w, const char* swatch, QColor chosen,
                            QColor* startedWith) {
        // Set before the click, because the dialog runs inside it. The capture copies the pointer
        // startedWith, so the colour is written to the caller's variable, which has to live until
        // the click returns.
        test::OnNextModal([=](QWidget* dialog) {
            auto* colors = qobject_cast<QColorDialog*>(dialog);
            // A failed assertion leaves only this handler, not the test that called ChooseColor.
            ASSERT_NE(colors, nullptr);
            *startedWith = colors->currentColor();
            colors->setCurrentColor(chosen);
            colors->accept();
        });
        QTest::mouseClick(Control<QFrame>(w, swatch), Qt::LeftButton);
    }
};

// Covers texts that are colours in either letter case, texts that are not, and one key that is
// missing from the file.
TEST_F(HTMLColorFormTest, StoredColoursFillFieldsAndSwatchesAndAreStoredAtClose) {
    // vlinkcolor is left out, so Panel4 has to show no colour. GG0000 has six characters, but G is
    // not a hexadecimal digit.
    app.WriteSettings(
        "[HTMLColor]\nalinkbgcolor=00ff00\nbgcolor=FF0000\nfontcolor=#000000\nlinkcolor=GG0000\n");
    THTMLColor1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "HTML Color Manager");
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Background: color"},  {"Label2", "Font color:"},
        {"Label3", "Normal link color:"}, {"Label4", "Visited link color:"},
        {"Label5", "Active link color:"}, {"Label7", "Background: picture:"},
        {"Label6", "Waiting..."},
    };
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Control<QLabel>(w, name)->text(), text) << name;
    EXPECT_EQ(Control<QPushButton>(w, "Button7")->text(), "Browse");
    EXPECT_EQ(Control<QPushButton>(w, "Button6")->text(), "Process");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit2")->text(), "FF0000");
    EXPECT_EQ(Control<QLineEdit>(w, "Edit6")->text(), "00ff00");
    // The swatches without a valid colour are compared with this, the window's own background.
    const QColor own = w.palette().color(QPalette::Window);
    EXPECT_EQ(Swatch(w, "Panel1"), QColor(255, 0, 0));
    EXPECT_EQ(Swatch(w, "Panel2"), own);  // "#000000" is no colour text
    EXPECT_EQ(Swatch(w, "Panel3"), own);
    EXPECT_EQ(Swatch(w, "Panel4"), own);
    EXPECT_EQ(Swatch(w, "Panel5"), QColor(0, 255, 0));

    // Typing follows in the swatch at once, both ways.
    auto* text = Control<QLineEdit>(w, "Edit3");
    text->setText("0000ff");
    EXPECT_EQ(Swatch(w, "Panel2"), QColor(0, 0, 255));
    // Five digits are no colour, so the blue set just before has to go.
    text->setText("0000f");
    EXPECT_EQ(Swatch(w, "Panel2"), own);
    Control<QLineEdit>(w, "Edit1")->setText("/pics/bg.jpg");  // the picture is not stored
    w.close();
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("HTMLColor", "bgcolor", "?"), "FF0000");
    // The text is stored as typed even when it is no colour.
    EXPECT_EQ(settings.ReadString("HTMLColor", "fontcolor", "?"), "0000f");
    EXPECT_EQ(settings.ReadString("HTMLColor", "linkcolor", "?"), "GG0000");
    // The default "?" tells a missing key from an empty one: getting an empty text back proves
    // that the key was written.
    EXPECT_EQ(settings.ReadString("HTMLColor", "vlinkcolor", "?"), "");
    EXPECT_EQ(settings.ReadString("HTMLColor", "alinkbgcolor", "?"), "00ff00");
    // Five keys for five colours; a sixth would mean that the picture was stored too.
    EXPECT_EQ(settings.ReadSection("HTMLColor").size(), 5u);
}

// The second dialog is opened from a different swatch, which shows that the remembered colour
// belongs to the window and not to one field.
TEST_F(HTMLColorFormTest, ColourDialogStartsWhiteThenWithTheLastColourChosen) {
    THTMLColor1 w;
    w.show();
    QColor started;
    ChooseColor(w, "Panel1", QColor(255, 0, 0), &started);
    EXPECT_EQ(started, QColor(Qt::white));
    EXPECT_EQ(Control<QLineEdit>(w, "Edit2")->text(), "FF0000");
    EXPECT_EQ(Swatch(w, "Panel1"), QColor(255, 0, 0));
    ChooseColor(w, "Panel4", QColor(0, 0, 255), &started);
    EXPECT_EQ(started, QColor(255, 0, 0));
    EXPECT_EQ(Control<QLineEdit>(w, "Edit5")->text(), "0000FF");
    // The bound option has followed the field without a run or a close.
    EXPECT_EQ(w.options().vlinkColor, "0000FF");

    // Cancel leaves the field as it was.
    test::OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    // Panel4 already holds blue, so a cancel that cleared or changed the field would show.
    QTest::mouseClick(Control<QFrame>(w, "Panel4"), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(w, "Edit5")->text(), "0000FF");
}

// Picture and page lie in sibling folders, so the relative path has to go up one level and down
// again.
TEST_F(HTMLColorFormTest, BrowseOffersThreeFiltersAndTheRunWritesTheRelativePath) {
    std::filesystem::create_directories(app.path() / "site" / "news");
    std::filesystem::create_directories(app.path() / "site" / "img");
    const std::string picture = Make("site/img/bg.png", "png");
    // The > inside the quoted onload value must not end the tag: a search for the first > would
    // leave the rest of the old tag in the page.
    const std::string page =
        Make("site/news/index.htm", "<html><BODY onload=\"go('>')\" text=\"#000\">x</body>\r\n");
    THTMLColor1 w;
    w.show();
    QStringList filters;
    test::OnNextModal([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        filters = files->nameFilters();
        files->setDirectory(QString::fromStdString((app.path() / "site" / "img").string()));
        // Index 2 is the PNG filter, the one that fits bg.png. value() gives an empty text instead
        // of failing if the list is shorter.
        files->selectNameFilter(filters.value(2));
        // The name typed in full, as the dialog's own list fills in later.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(picture));
        // Called through QDialog because accept is protected in QFileDialog.
        static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseClick(Control<QPushButton>(w, "Button7"), Qt::LeftButton);
    EXPECT_EQ(filters,
              QStringList({"JPEG images (*.jpg)", "GIF images (*.gif)", "PNG images (*.png)"}));
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text().toStdString(), picture);

    Control<QLineEdit>(w, "Edit2")->setText("ff0000");
    std::vector<std::string> selected{page};
    w.setSelectedFiles(&selected);
    QTest::mouseClick(Control<QPushButton>(w, "Button6"), Qt::LeftButton);
    // From site/news the picture site/img/bg.png is ../img/bg.png. The old onload and text
    // attributes are gone, the tag is in lower case, the colours left empty add no attribute, and
    // the line end is still CR LF.
    EXPECT_EQ(ReadBytes(page),
              "<html><body background=\"../img/bg.png\" bgcolor=\"#ff0000\">x</body>\r\n");
}

TEST_F(HTMLColorFormTest, PreviewShowsTheNewBodyTagAndWritesNothing) {
    const std::string page = Make("p.htm", "<html><body>x</body></html>\n");
    THTMLColor1 w;
    w.show();
    std::vector<std::string> selected{page};
    w.setSelectedFiles(&selected);
    // With these four fields empty, bgcolor is the only attribute the new tag can get.
    for (const char* edit : {"Edit3", "Edit4", "Edit5", "Edit6"})
        Control<QLineEdit>(w, edit)->setText("");
    Control<QLineEdit>(w, "Edit2")->setText("FFFFFF");
    const test::PreviewShown shown = test::PressPreview(w);
    // Both file names in the diff are the page's own path, and the one line of the page appears
    // once as removed and once as added.
    EXPECT_EQ(shown.text,
              QString::fromStdString("--- " + page + "\n+++ " + page +
                                     "\n@@ -1 +1 @@\n"
                                     "-<html><body>x</body></html>\n"
                                     "+<html><body bgcolor=\"#FFFFFF\">x</body></html>"));
    // The old tag is still in the file, so the preview worked on a copy of the text.
    EXPECT_EQ(ReadBytes(page), "<html><body>x</body></html>\n");
}

}  // namespace
}  // namespace qv
