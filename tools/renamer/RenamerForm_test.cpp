// The window "Renamer" driven through its controls: the code labels, the number fields
// and "With zeroes", the case and extension options, the direction box from the
// language, the options read and written, the live preview, runs and Undo.
#include "tools/renamer/RenamerForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/Undo.h"
#include "gui/GuiTestSupport.h"
#include "i18n/Languages.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ClickBox;
using test::Control;
using test::ReadBytes;

// Each test builds a TRenamer1 over a scratch application folder, finds its controls by object
// name, sends them clicks and keys, and compares texts, options, planned names and files on disk.
// The list of selected files belongs to the test and is handed over by pointer. A run and an undo
// write the new paths back into that list, so it has to outlive the window. The preview is worked
// out after a change and not at once, so a test goes through Preview() before it looks at the
// plan.
class RenamerFormTest : public test::AppFolderTest {
  protected:
    // Names() lists this folder, and directory_iterator throws on a folder that does not exist, so
    // it has to be there before a test body starts.
    void SetUp() override { fs::create_directories(app.path() / "files"); }
    // The preview after the options settle, as "old name -> new name" lines.
    static QStringList Preview(TRenamer1& w) {
        // A spy sees just the signals sent after it was made. With no preview pending no signal
        // would come, and the wait would use up its ten seconds and fail, so it is skipped then.
        if (w.previewPending()) {
            QSignalSpy shown(&w, &TRenamer1::previewShown);
            EXPECT_TRUE(shown.wait(10000));
        }
        QStringList rows;
        // Folders are cut off both sides, so rows compare as bare names. A plan without steps
        // gives an empty list, which is how a refused start number shows up.
        for (const PlannedAction& step : w.preview().plan())
            rows << QString::fromStdString(fs::path(step.item.path).filename().string() + " -> " +
                                           fs::path(step.target).filename().string());
        return rows;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(app.path() / "files"))
            names.push_back(entry.path().filename().string());
        // The order of a directory listing is unspecified, so it is sorted before tests compare it
        // with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenamerFormTest, LabelsAppendTheirCodesAndFieldsKeepTheirRules) {
    TRenamer1 w;
    w.applyLanguage();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Renamer");
    auto* templ = Control<QLineEdit>(w, "Edit1");
    // Each click appends one code at the end of the template: Label2 gives %%1, Label11 %TR,
    // Label15 %T, Label17 %AL and Label5 %%3, in the order clicked.
    for (const char* label : {"Label2", "Label11", "Label15", "Label17", "Label5"})
        QTest::mouseClick(Control<QLabel>(w, label), Qt::LeftButton);
    EXPECT_EQ(templ->text(), "%%1%TR%T%AL%%3");
    // The clicks must reach the options as well as the field, since the preview and the run work
    // from the options.
    EXPECT_EQ(w.options().newName, "%%1%TR%T%AL%%3");

    auto* start = Control<QLineEdit>(w, "Edit2");
    start->clear();
    // The letter and the hyphen are dropped as they are typed, so a negative start cannot be keyed
    // in here even though NumberList accepts one.
    QTest::keyClicks(start, "1a2-3");
    EXPECT_EQ(start->text(), "123");

    // The case options exclude each other.
    auto* upper = Control<QCheckBox>(w, "CheckBox3");
    auto* lower = Control<QCheckBox>(w, "CheckBox4");
    auto* capital = Control<QCheckBox>(w, "CheckBox7");
    ClickBox(upper);
    ClickBox(lower);
    EXPECT_FALSE(upper->isChecked());
    EXPECT_TRUE(lower->isChecked());
    ClickBox(capital);
    EXPECT_FALSE(lower->isChecked());
    // The options are checked beside the boxes: ticking one box has to clear the other two flags
    // too, or an earlier choice would still be applied.
    EXPECT_TRUE(w.options().capitalize && !w.options().lowerCase && !w.options().upperCase);

    // The extension fields follow their check box, greyed while it is off.
    auto* oldExt = Control<QLineEdit>(w, "Edit6");
    auto* newExt = Control<QLineEdit>(w, "Edit7");
    EXPECT_FALSE(oldExt->isEnabled() || newExt->isEnabled());
    EXPECT_EQ(oldExt->palette().color(QPalette::Base), w.palette().color(QPalette::Window));
    ClickBox(Control<QCheckBox>(w, "CheckBox6"));
    EXPECT_TRUE(oldExt->isEnabled() && newExt->isEnabled());
    EXPECT_NE(oldExt->palette().color(QPalette::Base), w.palette().color(QPalette::Window));
}

TEST_F(RenamerFormTest, WithZeroesPadsTheStartNumber) {
    TRenamer1 w;
    w.show();
    auto* start = Control<QLineEdit>(w, "Edit2");
    auto* width = Control<QLineEdit>(w, "Edit3");
    auto* zeroes = Control<QCheckBox>(w, "CheckBox1");
    EXPECT_EQ(start->text(), "1");
    EXPECT_EQ(width->text(), "100");
    // The width is the length of the sample and not its value: "100" has three characters, so 1
    // becomes 001.
    ClickBox(zeroes);
    EXPECT_EQ(start->text(), "001");
    QTest::keyClicks(width, "0");  // "1000": four places
    EXPECT_EQ(start->text(), "0001");
    start->selectAll();
    QTest::keyClicks(start, "25");  // padded as it is typed
    // The result is 0025 and not 00025: zeros put in after the first key are dropped again before
    // the number is padded to four places.
    EXPECT_EQ(start->text(), "0025");
    width->selectAll();
    QTest::keyClick(width, Qt::Key_Delete);  // an empty sample leaves the number alone
    EXPECT_EQ(start->text(), "0025");
    ClickBox(zeroes);
    EXPECT_EQ(start->text(), "25");
    // The boxes are off here, so the text stays as set. Ticking and unticking then strips leading
    // zeros without keeping a last one, and a start of zeros alone ends up empty.
    start->setText("000");
    ClickBox(zeroes);
    ClickBox(zeroes);
    EXPECT_EQ(start->text(), "");
}

TEST_F(RenamerFormTest, OptionsAreReadAndWrittenInTheirOrder) {
    {
        // Closing a window nobody touched writes the whole section. The inner block ends the
        // window before the file is read.
        TRenamer1 w;
        w.close();
    }
    EXPECT_EQ(IniFile(app.Settings()).ReadSection("Renamer"),
              (std::vector<std::string>{"NewName", "OldExt", "NewExt", "ConvertA", "ConvertB",
                                        "Zeroes", "ChangeExt", "UpCase", "LowCase", "UpCaseFirst",
                                        "FromBeginning", "StrNumber", "RmChars"}));
    app.WriteSettings(
        "[Renamer]\nNewName=%%1-x\nZeroes=1\nChangeExt=1\nOldExt=txt\nUpCase=1\nLowCase=1\n"
        "UpCaseFirst=0\nFromBeginning=1\nStrNumber=7\nRmChars=2\n");
    {
        TRenamer1 w;
        w.applyLanguage();
        w.show();
        EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "%%1-x");
        // The start number and its sample are not among the stored keys, so the defaults 1 and 100
        // apply, and the stored Zeroes=1 pads the field to 001.
        EXPECT_EQ(Control<QLineEdit>(w, "Edit2")->text(), "001");
        EXPECT_TRUE(Control<QLineEdit>(w, "Edit6")->isEnabled());
        // Of the case options only the last one set stays on.
        EXPECT_FALSE(Control<QCheckBox>(w, "CheckBox3")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(w, "CheckBox4")->isChecked());
        // Despite its name, the key FromBeginning holds the index in the box, where 1 is the
        // second item, "from the end".
        EXPECT_EQ(Control<QComboBox>(w, "ComboBox1")->currentIndex(), 1);
        EXPECT_EQ(Control<QSpinBox>(w, "SpinEdit2")->value(), 7);
        EXPECT_EQ(Control<QSpinBox>(w, "SpinEdit1")->value(), 2);
        Control<QComboBox>(w, "ComboBox1")->setCurrentIndex(0);
        // Qt sends activated when the user picks an item and not when code sets the index, so the
        // test sends it by hand to let the window take the choice over.
        emit Control<QComboBox>(w, "ComboBox1")->activated(0);
        w.close();
    }
    const IniFile settings(app.Settings());
    // The file held UpCase=1 and LowCase=1. What is written back is the state after the boxes
    // excluded each other, not the text that was read.
    EXPECT_EQ(settings.ReadString("Renamer", "UpCase", ""), "0");
    EXPECT_EQ(settings.ReadString("Renamer", "FromBeginning", ""), "0");
}

TEST_F(RenamerFormTest, TheLanguageFillsTheDirectionBox) {
    struct Case {
        const char* keys;
        QStringList items;
    };
    // The three rows cover both texts given, one missing and both missing. A missing key falls
    // back to the English text for that item alone.
    const Case cases[] = {
        {"FromBegin=vom Anfang\nFromEnd=vom Ende\n", {"vom Anfang", "vom Ende"}},
        {"FromEnd=vom Ende\n", {"from the beginning", "vom Ende"}},
        {"", {"from the beginning", "from the end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The language file and the global CurrentLanguage are set before the window is made, so
        // that applyLanguage finds the texts of this row.
        app.WriteLanguage("English", std::string("[Renamer]\n") + c.keys);
        CurrentLanguage = "English";
        TRenamer1 w;
        w.applyLanguage();
        w.applyLanguage();  // applied again, the box still holds the two items
        auto* box = Control<QComboBox>(w, "ComboBox1");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(RenamerFormTest, PreviewFollowsTheOptionsAndTheRunDoesWhatItShowed) {
    const std::string a = Make("files/a.txt", "A");
    const std::string b = Make("files/b.txt", "B");
    const std::string kept = Make("files/x.txt", "X");
    std::vector<std::string> files{a, b, kept, (app.path() / "files/gone.txt").string()};
    TRenamer1 w;
    w.setSelectedFiles(&files);
    w.applyLanguage();
    w.show();
    EXPECT_EQ(Preview(w), (QStringList{"a.txt -> a.txt", "b.txt -> b.txt", "x.txt -> x.txt"}));

    QTest::keyClicks(Control<QLineEdit>(w, "Edit1"), "x");
    EXPECT_EQ(Preview(w),
              (QStringList{"a.txt -> x [1].txt", "b.txt -> x [2].txt", "x.txt -> x.txt"}));
    QTest::mouseClick(Control<QLabel>(w, "Label5"), Qt::LeftButton);
    EXPECT_EQ(Preview(w), (QStringList{"a.txt -> x1.txt", "b.txt -> x2.txt", "x.txt -> x3.txt"}));

    // A start number that is no integer gives no preview but says why.
    Control<QLineEdit>(w, "Edit2")->clear();
    EXPECT_TRUE(Preview(w).isEmpty());
    EXPECT_EQ(Control<QLabel>(w, "Label26")->text(), "'' is not a valid integer value");
    QTest::keyClicks(Control<QLineEdit>(w, "Edit2"), "7");
    const QStringList shown = Preview(w);
    EXPECT_EQ(shown, (QStringList{"a.txt -> x7.txt", "b.txt -> x8.txt", "x.txt -> x9.txt"}));
    EXPECT_TRUE(Control<QLabel>(w, "Label26")->text().isEmpty());

    auto* undo = Control<QPushButton>(w, "Button2");
    EXPECT_FALSE(undo->isEnabled());
    const std::vector<std::string> before = files;
    Control<QPushButton>(w, "Button1")->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"x7.txt", "x8.txt", "x9.txt"}));
    EXPECT_EQ(ReadBytes(app.path() / "files/x9.txt"), "X");
    EXPECT_EQ(fs::path(files[0]).filename(), "x7.txt");
    EXPECT_TRUE(undo->isEnabled());
    // The preview now starts from the new names.
    EXPECT_EQ(Preview(w),
              (QStringList{"x7.txt -> x7.txt", "x8.txt -> x8.txt", "x9.txt -> x9.txt"}));

    undo->click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt", "x.txt"}));
    EXPECT_EQ(files, before);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(Preview(w), shown);
    // Undo is the undo of the kept run: the list of kept runs shows it undone by it.
    const std::vector<KeptRun> runs = KeptRuns(UndoPolicy::FromSettings(IniFile(SettingsPath())));
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].tool, "undo " + runs[1].name);
    EXPECT_EQ(runs[1].undoneBy, runs[0].name);
    EXPECT_EQ(runs[1].files, 3u);
}

// Files of several folders show the way from the folder they share, so that two files of
// one name can be told apart; the new names take the room the current ones leave.
TEST_F(RenamerFormTest, PreviewShowsFoldersBelowTheSharedOneAndNewNamesTakeTheRoom) {
    struct Case {
        std::vector<const char*> files;
        QStringList shown;
    };
    // The shared folder is found by whole folder names. In the last row "more" and "mor" begin
    // with the same letters but are two folders, so both stay in the text shown.
    const Case cases[] = {
        {{"files/a.txt", "files/b.txt"}, {"a.txt", "b.txt"}},
        {{"files/a.txt", "files/more/a.txt", "files/more/deep/c.txt"},
         {"a.txt", "more/a.txt", "more/deep/c.txt"}},
        {{"files/more/a.txt", "files/other/b.txt"}, {"more/a.txt", "other/b.txt"}},
        {{"files/more/deep/c.txt", "files/mor/d.txt"}, {"more/deep/c.txt", "mor/d.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        for (const char* name : c.files) {
            fs::create_directories((app.path() / name).parent_path());
            files.push_back(Make(name, "x"));
        }
        TRenamer1 w;
        w.setSelectedFiles(&files);
        w.show();
        // The call is there for its wait; the rows are read from the model below.
        Preview(w);
        QStringList shown;
        for (int row = 0; row < w.preview().rowCount(); ++row) {
            shown << w.preview().index(row, 0).data().toString();
            // The second column shows the bare new name without folders. The template is empty, so
            // that is the current name.
            EXPECT_EQ(w.preview().index(row, 1).data().toString(),
                      QString::fromStdString(fs::path(files[row]).filename().string()));
        }
        EXPECT_EQ(shown.join(QStringLiteral(" | ")).toStdString(),
                  c.shown.join(QStringLiteral(" | ")).toStdString());
        // The next row must not find files of this one, or the names planned for it could come out
        // with suffixes.
        fs::remove_all(app.path() / "files");
    }

    fs::create_directories(app.path() / "files");
    std::vector<std::string> files{Make("files/a.txt", "A")};
    TRenamer1 w;
    w.setSelectedFiles(&files);
    w.show();
    Preview(w);
    // Column widths depend on the laid-out viewport, so pending layout events are handled before
    // measuring.
    QApplication::processEvents();
    auto* view = Control<QTableView>(w, "ListView1");
    const int room = view->viewport()->width();
    // QTableView makes sizeHintForColumn protected while its base class has it public, hence the
    // cast.
    EXPECT_EQ(view->columnWidth(0), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0));
    EXPECT_LT(view->columnWidth(0), room / 2);
    EXPECT_EQ(view->columnWidth(0) + view->columnWidth(1), room);
}

TEST_F(RenamerFormTest, EmptyTemplateBecomesTheCurrentNameAtARun) {
    const std::string a = Make("files/a b.txt", "A");
    std::vector<std::string> files{a};
    TRenamer1 w;
    w.setSelectedFiles(&files);
    w.show();
    ClickBox(Control<QCheckBox>(w, "CheckBox3"));
    Control<QPushButton>(w, "Button1")->click();
    // The empty template is filled in visibly in the field when the run starts, and the upper case
    // option then turns "a b" into "A B".
    EXPECT_EQ(Control<QLineEdit>(w, "Edit1")->text(), "%%1");
    EXPECT_EQ(Names(), std::vector<std::string>{"A B.txt"});
}

TEST_F(RenamerFormTest, ClosingDuringAPreviewOfManyFilesIsQuick) {
    // A preview that reads every file is under way when the window goes: it stops there.
    std::vector<std::string> files;
    for (int i = 0; i < 2000; ++i)
        files.push_back(Make("files/f" + std::to_string(i) + ".txt", "line\n"));
    auto w = std::make_unique<TRenamer1>();
    w->setSelectedFiles(&files);
    // %%6 takes a line of text from each file, so this preview has to open all 2000 of them. It is
    // set before show() so that the first preview already does so.
    w->options().newName = "%%6";
    w->show();
    w.reset();
    // Ending the preview must leave the folder as it was, with no file renamed or lost.
    EXPECT_EQ(Names().size(), 2000u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// On a screen smaller than the window (as at 200% scaling), the window opens within the
// screen's available area with Process, the status line and the progress bar in view; the
// options scroll. A window that fits keeps the size it was made with.
TEST_F(RenamerFormTest, OnASmallScreenProcessAndTheStatusLineStayInView) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TRenamer1 w;
    // On a screen wide enough for the window the checks below would hold without any fitting, so
    // the test stops here instead of passing for nothing.
    ASSERT_GT(w.sizeHint().width(), area.width()) << "the test screen is meant to be smaller";
    w.show();
    QApplication::processEvents();
    // frameGeometry includes the title bar and borders, which have to fit on the screen as well.
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    const QRect inside = w.rect();
    for (const char* name : {"Button1", "Label3", "ProgressBar1"}) {
        SCOPED_TRACE(name);
        auto* control = Control<QWidget>(w, name);
        EXPECT_TRUE(control->isVisible());
        // isVisible stays true for a control that lies outside the window's edge, so its rectangle
        // is also mapped to window coordinates and compared with the window's.
        EXPECT_TRUE(inside.contains(QRect(control->mapTo(&w, QPoint()), control->size())));
    }
    auto* scroll = w.findChild<QScrollArea*>(QStringLiteral("OptionScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(Control<QWidget>(w, "Edit1")));
    // The controls keep their names for the language files.
    EXPECT_NE(w.findChild<QLineEdit*>(QStringLiteral("Edit2")), nullptr);
}

}  // namespace
}  // namespace qv
