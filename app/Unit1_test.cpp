// The main window on a temporary application folder: its controls and menus, the
// settings it reads and writes, the languages it applies and the folders it receives.
#include "app/Unit1.h"
#include "app/FileListModel.h"
#include "app/Units.h"
#include "core/IniFile.h"
#include "core/Version.h"
#include "gui/GuiTestSupport.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qv {
namespace {

using test::AppFolder;
using test::Entries;

// The constructor reads the settings and languages, so a test writes its files through AppFolder
// first. Each test also declares the form after the folder, which means the window is destroyed
// before the folder it worked on.
std::unique_ptr<TForm1> MakeForm(const QString& folder = {}) {
    return std::make_unique<TForm1>(folder);
}

// The texts come back as the menu holds them, with a "&" of a file name still doubled, so expected
// lists must double it too.
QStringList LanguageEntries(const TForm1& form) {
    QStringList out;
    for (const QAction* a : form.Language1->actions())
        out << a->text();
    return out;
}

// Looks an entry up by its data, the plain language name, because the text differs where a name
// holds "&": "R&D" is shown as "R&&D". Callers use the result without a check, so the name must be
// that of a language file the test wrote.
QAction* LanguageEntry(const TForm1& form, const char* name) {
    for (QAction* a : form.Language1->actions()) {
        if (a->data().toByteArray() == name)
            return a;
    }
    return nullptr;
}

// A copy of the four section widths in the order path, name, size, date. Being a value, it can be
// kept from before a resize and compared afterwards.
std::array<int, 4> Widths(const TForm1& form) {
    std::array<int, 4> w{};
    for (int n = 0; n < 4; ++n)
        w[n] = form.ListView1->header()->sectionSize(n);
    return w;
}

TEST(MainWindow, PlacesEveryControlAsTheFormDoes) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvane ") + kVersion);
    // The right-hand column is as wide as its longest caption needs, 129 at least; the
    // window is wider by as much.
    const int grow = form->Buttons[1]->width() - 129;
    // The growth depends on the font of the machine that runs the test, so it is only bounded
    // here. The exact places below are then checked relative to it.
    EXPECT_GE(grow, 0);
    EXPECT_LT(grow, 40);
    EXPECT_EQ(form->centralWidget()->size(), QSize(644 + grow, 486));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);  // it may grow

    // Rectangles are relative to the parent widget: the client area for most controls, the panel's
    // content for Button11 to Button19. A null caption means that the text is not checked.
    struct Place {
        const char* name;
        QRect rect;
        const char* caption;
    };
    const Place places[] = {
        {"ListView1", {8, 8, 497, 121}, nullptr},
        {"Button1", {512, 8, 129, 25}, "Check all"},
        {"Button2", {512, 32, 129, 25}, "Uncheck all"},
        {"Button3", {512, 56, 129, 25}, "Invert check boxes"},
        {"Button4", {512, 80, 129, 25}, "Check by mask"},
        {"Button5", {512, 104, 129, 25}, "Remove unchecked"},
        {"Button6", {512, 136, 129, 25}, "Add folder"},
        {"Button7", {512, 160, 129, 25}, "Remove folder"},
        {"CheckListBox1", {8, 136, 497, 73}, nullptr},
        {"CheckBox1", {512, 192, 129, 17}, "Include subfolders"},
        {"CheckListBox2", {8, 216, 161, 49}, nullptr},
        {"Button9", {176, 216, 129, 25}, "Add extension"},
        {"Button10", {176, 240, 129, 25}, "Remove extension"},
        {"Button8", {312, 216, 193, 49}, "Search for files"},
        {"Button20", {512, 216, 129, 25}, "About"},
        {"Button21", {512, 240, 129, 25}, "Exit"},
        {"Panel1", {8, 272, 265, 209}, nullptr},
        {"Panel2", {280, 272, 361, 209}, nullptr},
        // The launcher's buttons are placed within their panels.
        {"Button11", {10, 8, 247, 30}, "text"},
        {"Button12", {10, 48, 247, 30}, "html"},
        {"Button13", {10, 88, 247, 30}, "mp3"},
        {"Button14", {10, 128, 247, 30}, "file names"},
        {"Button15", {10, 8, 343, 30}, nullptr},
        {"Button16", {10, 48, 343, 30}, nullptr},
        {"Button17", {10, 88, 343, 30}, nullptr},
        {"Button18", {10, 128, 343, 30}, nullptr},
        {"Button19", {10, 168, 343, 30}, nullptr},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = form->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr);
        // Only widths are adjusted, not left edges. With a growth of 6, Button1 becomes 135 wide,
        // Panel2 367 and Button15 349, while Button11 keeps 247 because its width is not 343 and
        // Panel1 does not grow.
        QRect expected = p.rect;
        // The right-hand panel and the tool buttons in it are wider by as much too.
        if (expected.x() == 512 || QLatin1String(p.name) == "Panel2" ||
            (expected.width() == 343 && expected.x() == 10))
            expected.setWidth(expected.width() + grow);
        EXPECT_EQ(w->geometry(), expected);
        if (p.caption) {
            // QAbstractButton is the common base of the push buttons and CheckBox1, so one cast
            // serves every row that has a caption.
            EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), p.caption);
        }
    }
    // The four category buttons are there from the start, while the five tool buttons stay hidden
    // until a category is clicked. isHidden() is asked because the window has not been shown, and
    // isVisible() would be false for all nine.
    for (int n = 11; n <= 19; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(form->Buttons[n]->font().pixelSize(), 16);
        EXPECT_EQ(form->Buttons[n]->isHidden(), n >= 15);
        // The buttons belong to the scroll area's content widget, not to the area itself;
        // otherwise they would not move when the panel scrolls.
        EXPECT_EQ(form->Buttons[n]->parentWidget(),
                  (n <= 14 ? form->Panel1 : form->Panel2)->widget());
    }
    for (QScrollArea* panel : {form->Panel1, form->Panel2}) {
        EXPECT_EQ(panel->widget()->palette().color(QPalette::Window), QColor(206, 221, 247));
        EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    EXPECT_EQ(form->CheckListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->CheckListBox2->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(form->FileList->columnCount(), 4);
}

// The window grows as anchored controls do: the lists grow, the buttons on the right keep
// to the right edge, the category panels grow at the bottom; back at its first size every
// control is at its first place. Size and place come back at the next start.
TEST(MainWindow, GrowsWithItsListsAndKeepsItsSizeForTheNextStart) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    auto form = MakeForm();
    form->WizardOffered = true;  // the wizard has tests of its own
    // WizardOffered has to be set before this call, since setVisible() is where the wizard would
    // open.
    form->show();
    std::map<QWidget*, QRect> first;
    // Only direct children are recorded. The launcher's buttons lie inside the panels and are
    // placed by another rule, so they are checked separately.
    for (QWidget* w : form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        first[w] = w->geometry();
    const std::array<int, 4> firstWidths = Widths(*form);
    // The 100 pixels are added to the whole window, menu bar included. The menu bar keeps its
    // height, so all of them reach the client area: 644 becomes 744 and 486 becomes 586.
    const QSize grown = form->size() + QSize(100, 100);
    form->resize(grown);
    QApplication::processEvents();
    const int grow = form->Buttons[1]->width() - 129;  // the column's room for its captions
    ASSERT_EQ(form->centralWidget()->size(), QSize(744 + grow, 586));
    // The extra height is shared out from top to bottom: 50 for the file list (121 to 171), 20 for
    // the folder list (73 to 93) and 30 for the panels (209 to 239). The extension row keeps its
    // height and only moves down by the 70 pixels above it.
    EXPECT_EQ(form->ListView1->geometry(), QRect(8, 8, 597, 171));
    EXPECT_EQ(form->Buttons[1]->geometry(), QRect(612, 8, 129 + grow, 25));
    EXPECT_EQ(form->CheckListBox1->geometry(), QRect(8, 186, 597, 93));
    EXPECT_EQ(form->Buttons[6]->geometry(), QRect(612, 186, 129 + grow, 25));
    EXPECT_EQ(form->CheckListBox2->geometry(), QRect(8, 286, 161, 49));
    // Button8 takes all of the extra width, 193 to 293, so the buttons to its left stay where they
    // are and the right-hand column moves by the full 100.
    EXPECT_EQ(form->Buttons[8]->geometry(), QRect(312, 286, 293, 49));
    EXPECT_EQ(form->Buttons[21]->geometry(), QRect(612, 310, 129 + grow, 25));
    // The panels divide the extra width 40 to 60: Panel1 goes from 265 to 305, and Panel2 starts
    // 40 further right and goes from 361 to 421.
    EXPECT_EQ(form->Panel1->geometry(), QRect(8, 342, 305, 239));
    EXPECT_EQ(form->Panel2->geometry(), QRect(320, 342, 421 + grow, 239));
    for (QScrollArea* panel : {form->Panel1, form->Panel2})
        EXPECT_GE(panel->widget()->width(), panel->viewport()->width());
    // The category and tool buttons fill their wider panels.
    EXPECT_EQ(form->Buttons[11]->geometry(), QRect(10, 8, 287, 30));
    // The buttons follow their own panel's share: 247 plus 40 gives 287 on the left, 343 plus 60
    // gives 403 on the right.
    EXPECT_EQ(form->Buttons[15]->geometry(), QRect(10, 8, 403 + grow, 30));
    // The path and name columns share the list's 100 more pixels; size and date keep theirs.
    const std::array<int, 4> grownWidths = Widths(*form);
    // Only the sum is exact. Shared in proportion to 220 and 100, the 100 pixels would be 68.75
    // and 31.25, and sections have whole widths, so each column is merely required to have grown.
    EXPECT_EQ(grownWidths[0] + grownWidths[1], firstWidths[0] + firstWidths[1] + 100);
    EXPECT_GT(grownWidths[0], firstWidths[0]);
    EXPECT_GT(grownWidths[1], firstWidths[1]);
    EXPECT_EQ(grownWidths[2], firstWidths[2]);
    EXPECT_EQ(grownWidths[3], firstWidths[3]);

    form->move(40, 30);
    // Closing writes the settings file, which the next window reads in its constructor. The move
    // comes first so that the place is stored along with the size.
    form->close();
    // The widths stored with the grown window come back with it: a start spreads nothing.
    auto again = MakeForm();
    // Checked before show(), because the stored size is applied during construction and not at the
    // first showing.
    EXPECT_EQ(again->size(), grown);
    again->WizardOffered = true;
    again->show();
    QApplication::processEvents();
    EXPECT_EQ(Widths(*again), grownWidths);
    // Back at its first size, the columns give the room back.
    again->resize(again->minimumSizeHint());
    QApplication::processEvents();
    // The minimum size is the first client size with the growth for captions included, so resizing
    // to it undoes exactly the 100 by 100 pixels added above.
    EXPECT_EQ(again->centralWidget()->size(), QSize(644 + grow, 486));
    EXPECT_EQ(Widths(*again)[0] + Widths(*again)[1], firstWidths[0] + firstWidths[1]);
    for (QWidget* w : again->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The recorded keys are pointers to the controls of the first window. This is a second
        // window, so its controls are matched to them by object name.
        const auto same = std::find_if(first.begin(), first.end(), [&](const auto& p) {
            return p.first->objectName() == w->objectName();
        });
        ASSERT_NE(same, first.end()) << w->objectName().toStdString();
        EXPECT_EQ(w->geometry(), same->second) << w->objectName().toStdString();
    }
}

TEST(MainWindow, TheHeaderShowsTheSortColumnAndDirection) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    auto form = MakeForm();
    QHeaderView* header = form->ListView1->header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    form->ListView1ColumnClick(2);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The direction belongs to the list and not to a column. The click on column 2 sorted
    // ascending and turned the direction over, so this first click on column 1 already sorts
    // descending.
    form->ListView1ColumnClick(1);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST(MainWindow, NamesEveryMenuItem) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    auto form = MakeForm();
    struct Item {
        const char* menu;  // nullptr: an item of the menu bar itself
        const char* name;
        const char* caption;
    };
    const Item items[] = {
        {nullptr, "Wizard1", "Run wizard"},
        {"Filelist1", "Checkall1", "Check all"},
        {"Filelist1", "Uncheckall1", "Uncheck all"},
        {"Filelist1", "Invertcheckboxes1", "Invert checkboxes"},
        {"Filelist1", "Checkbymask1", "Check by mask"},
        {"Filelist1", "Removeunchecked1", "Remove unchecked"},
        {"Filelist1", "N2", ""},
        {"Filelist1", "Search1", "Search"},
        {"Directories1", "Adddirectory1", "Add directory"},
        {"Directories1", "Removedirectory1", "Remove directory"},
        {"Directories1", "Clearlist1", "Clear list"},
        {"Extensions1", "Addextension1", "Add extension"},
        {"Extensions1", "Removeextension1", "Remove extension"},
        {"Extensions1", "Clearlest1", "Clear list"},
    };
    std::map<std::string, QStringList> byMenu;
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        auto* action = form->findChild<QAction*>(item.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), item.caption);
        // The cast gives both branches the common type QWidget*, which the conditional needs for a
        // QMenu and a QMenuBar. A menu that is not found stays null through the cast and is caught
        // by the assertion below.
        const QWidget* owner =
            item.menu ? static_cast<QWidget*>(form->findChild<QMenu*>(item.menu)) : form->menuBar();
        ASSERT_NE(owner, nullptr);
        // Finding an action by name only proves that it exists somewhere in the window. This check
        // proves that it sits in the intended menu.
        EXPECT_TRUE(owner->actions().contains(action));
    }
    EXPECT_TRUE(form->findChild<QAction*>("N2")->isSeparator());
    EXPECT_EQ(form->findChild<QAction*>("Search1")->shortcut(), QKeySequence(Qt::Key_F3));

    QStringList bar;
    for (const QAction* a : form->menuBar()->actions())
        bar << a->text();
    EXPECT_EQ(
        bar, QStringList({"Run wizard", "Files", "Directories", "Extensions", "Language", "Help"}));
}

TEST(MainWindow, CaptionsFitTheirControls) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    app.WriteLanguage("Long",
                      "[main]\nButton3=A caption far too long for a button of this width\n"
                      "Button10=Remove an extension from the list\n");
    auto form = MakeForm();
    for (auto* button : form->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        if (!button->text().isEmpty()) {
            // The size hint is the room that caption and frame need in the current font, so a hint
            // no wider than the button means that the text is not cut off. Buttons without a
            // caption are skipped.
            EXPECT_LE(button->sizeHint().width(), button->width());
        }
    }
    // A longer caption from a language file gets the room it needs in the window's own type:
    // its column grows, and the window with it, and no control covers another.
    const int width = form->centralWidget()->minimumWidth();
    form->WizardOffered = true;  // the wizard has tests of its own
    // The language is applied before the window is shown, so the captions must be measured and the
    // growth applied without a visible window.
    LanguageEntry(*form, "Long")->trigger();
    form->show();
    QApplication::processEvents();
    for (int n : {3, 10}) {
        SCOPED_TRACE(n);
        // Only launcher buttons may get a smaller type when a caption is too long. These two must
        // keep the type of Button1, which leaves growing as the only way to fit.
        EXPECT_EQ(form->Buttons[n]->font().pixelSize(), form->Buttons[1]->font().pixelSize());
        EXPECT_LE(form->Buttons[n]->sizeHint().width(), form->Buttons[n]->width());
    }
    EXPECT_GT(form->centralWidget()->minimumWidth(), width);
    EXPECT_EQ(form->Buttons[1]->width(), form->Buttons[3]->width()) << "the column grows whole";
    // The grown buttons cover none of their neighbours.
    const std::pair<QWidget*, QWidget*> neighbours[] = {
        {form->Buttons[3], form->ListView1},      {form->Buttons[10], form->Buttons[8]},
        {form->Buttons[10], form->CheckListBox2}, {form->Buttons[3], form->Panel2},
        {form->Buttons[21], form->Buttons[8]},
    };
    // The pairs are the controls that a wider button could run into: the lists beside it, the
    // large search button and the panel below the right-hand column.
    for (const auto& [a, b] : neighbours) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " " << b->objectName().toStdString();
    }
    // QRect::right() is the last column inside the rectangle, left plus width minus one: a button
    // at 512 that is 129 wide ends at 640. The last column of the client area is therefore its
    // width minus one.
    EXPECT_LE(form->Buttons[3]->geometry().right(), form->centralWidget()->width() - 1);
    // The English file names no control, so switching to it leaves the long caption in place, and
    // the room for it must remain as well.
    LanguageEntry(*form, "English")->trigger();
    QApplication::processEvents();
    EXPECT_LE(form->Buttons[3]->sizeHint().width(), form->Buttons[3]->width())
        << "the long caption stays until a language names Button3";
}

TEST(MainWindowSettings, NoSettingsFileGivesTheDefaults) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    auto form = MakeForm();
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->CheckListBox2->count(), 0);
    EXPECT_EQ(form->CheckListBox1->count(), 0);
    // The path column has the room to show paths.
    EXPECT_EQ(Widths(*form), (std::array<int, 4>{220, 100, 70, 100}));
    EXPECT_EQ(CurrentLanguage, "English");
    EXPECT_TRUE(LanguageEntry(*form, "English")->isChecked());

    // A window that was never shown still gets its close event, so this is enough to have the
    // settings written.
    form->close();
    const IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("main", "SubDir", ""), "1");
    EXPECT_EQ(settings.ReadString("main", "lang", ""), "English");
    EXPECT_EQ(settings.ReadString("main", "Width1", ""), "220");
    EXPECT_EQ(settings.ReadString("main", "Width3", ""), "70");
    EXPECT_TRUE(settings.ReadSection("Exts").empty());
}

TEST(MainWindowSettings, ReadAtCreationAndWrittenAtClose) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    app.WriteLanguage("Russian", "[main]\n");
    // The values cover the edge cases of reading: "wide" is no number, so Width2 keeps the default
    // of 100; "5" and "yes" both count as checked. The section CleanRepl is not the main window's
    // and has to survive its writing.
    app.WriteSettings(
        "[main]\nSubDir=0\nlang=Russian\nWidth1=250\nWidth2=wide\nWizard=0\n"
        "[Exts]\ntxt=1\nhtm=0\nMp3=5\nzz=yes\n"
        "[CleanRepl]\nOption=7\n");
    auto form = MakeForm();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    // The extension list keeps the order of the file; a value that is no number reads true.
    EXPECT_EQ(Entries(form->CheckListBox2), QStringList({"1 txt", "0 htm", "1 Mp3", "1 zz"}));
    EXPECT_EQ(Widths(*form), (std::array<int, 4>{250, 100, 70, 100}));
    EXPECT_EQ(CurrentLanguage, "Russian");

    // takeItem() hands the item over to the caller, hence the delete. Row 1 is "htm", whose key
    // must then be gone from the file.
    delete form->CheckListBox2->takeItem(1);
    // Passing the list as parent appends the item, so "css" must come last in the written section
    // too.
    auto* css = new QListWidgetItem("css", form->CheckListBox2);
    css->setCheckState(Qt::Unchecked);
    form->CheckBox1->setChecked(true);
    // Sections count from 0 and the keys from 1, so section 2 is stored as Width3.
    form->ListView1->header()->resizeSection(2, 60);
    QTest::mouseClick(form->Buttons[21], Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());

    const IniFile settings(app.Settings());
    const std::vector<std::string> exts{"txt", "Mp3", "zz", "css"};
    EXPECT_EQ(settings.ReadSection("Exts"), exts);
    EXPECT_EQ(settings.ReadString("Exts", "txt", ""), "1");
    // The entry was read from "yes" and is written back as "1": the file receives the state of the
    // check box, not the original text.
    EXPECT_EQ(settings.ReadString("Exts", "zz", ""), "1");
    EXPECT_EQ(settings.ReadString("Exts", "css", ""), "0");
    EXPECT_EQ(settings.ReadString("main", "SubDir", ""), "1");
    EXPECT_EQ(settings.ReadString("main", "lang", ""), "Russian");
    EXPECT_EQ(settings.ReadString("main", "Width1", ""), "250");
    EXPECT_EQ(settings.ReadString("main", "Width3", ""), "60");
    EXPECT_EQ(settings.ReadString("main", "Wizard", ""), "0");
    EXPECT_EQ(settings.ReadString("CleanRepl", "Option", ""), "7");
}

TEST(MainWindowSettings, EmptyExtensionListLeavesExtsEmpty) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    app.WriteSettings("[Exts]\nhtm=1\nmp3=0\n");
    auto form = MakeForm();
    // The section has to be emptied along with the list. Keys left over from before would bring
    // the removed extensions back at the next start.
    form->CheckListBox2->clear();
    form->close();
    EXPECT_TRUE(IniFile(app.Settings()).ReadSection("Exts").empty());
}

TEST(MainWindowSettings, MissingLanguageFallsBackToTheFirstListed) {
    AppFolder app;
    for (const char* name : {"German", "English", "Zulu"})
        app.WriteLanguage(name, "[main]\n");
    app.WriteSettings("[main]\nlang=Klingon\n");
    std::string first;
    // The first language is the first one in the folder's own listing order, which need not be
    // alphabetical, so the test asks for that order instead of assuming a name. Dropping four
    // characters removes ".ini": "German.ini" gives "German".
    for (const auto& file : test::ListedOrder(app.path() / "lang")) {
        first = file.substr(0, file.size() - 4);
        break;
    }
    auto form = MakeForm();
    EXPECT_EQ(CurrentLanguage, first);
    EXPECT_TRUE(LanguageEntry(*form, first.c_str())->isChecked());
    form->close();
    // The fallback replaces the unknown name in the settings, so the next start finds a language
    // that exists.
    EXPECT_EQ(IniFile(app.Settings()).ReadString("main", "lang", ""), first);
}

TEST(LanguageMenu, ListsTheLanguageFilesInTheOrderOfTheFolder) {
    AppFolder app;
    for (const char* name : {"English", "German", "Zulu", "R&D", "Afrikaans"})
        app.WriteLanguage(name, "[main]\n");
    // Three entries that must not become languages: a file of another type, a name that has ".ini"
    // only in its middle, and a folder whose name ends in ".ini".
    test::WriteBytes(app.path() / "lang" / "notes.txt", "");
    test::WriteBytes(app.path() / "lang" / "backup.ini.old", "");
    std::filesystem::create_directories(app.path() / "lang" / "Folder.ini");

    QStringList expected;
    for (const auto& file : test::ListedOrder(app.path() / "lang")) {
        // The ending alone rules out the two files, but the folder has a matching ending and must
        // be excluded by name.
        if (file.ends_with(".ini") && file != "Folder.ini") {
            expected << QString::fromStdString(file.substr(0, file.size() - 4)).replace("&", "&&");
        }
    }
    auto form = MakeForm();
    EXPECT_EQ(LanguageEntries(*form), expected);
    EXPECT_TRUE(form->LanguageGroup->isExclusive());

    // A "&" in a file name is shown, not taken for an access key.
    LanguageEntry(*form, "R&D")->trigger();
    EXPECT_EQ(CurrentLanguage, "R&D");
    int checked = 0;
    for (const QAction* a : form->Language1->actions())
        checked += a->isChecked();
    EXPECT_EQ(checked, 1);
}

TEST(LanguageMenu, NoLanguageFileEndsTheProgramWithAMessage) {
    // A missing folder and a folder without any language file must give the same result. Each pass
    // has an application folder of its own.
    for (bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder);
        AppFolder app;
        if (withFolder) {
            std::filesystem::create_directories(app.path() / "lang");
            test::WriteBytes(app.path() / "lang" / "English.txt", "[main]\n");
        }
        auto form = MakeForm();
        EXPECT_FALSE(form->LanguagesFound());
    }
    QString text, title;
    // The handler is set up before the message is shown, because the modal box blocks the call
    // until it is closed. A failed assertion leaves only the handler; text and title then stay
    // empty and the checks at the end fail too.
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        EXPECT_EQ(box->buttons().size(), 1);
    });
    ShowNoLanguageMessage();
    EXPECT_EQ(text, "No language files found");
    EXPECT_EQ(title, "Error");
}

// Every caption-like text of the window, keyed by object name, to see what a key changed.
std::map<QString, QString> Captions(const TForm1& form) {
    std::map<QString, QString> out;
    for (const QObject* obj : form.findChildren<QObject*>()) {
        const QString name = obj->objectName();
        if (name.isEmpty())
            continue;
        // The order of the casts matters. Buttons and menus are widgets as well, so they must be
        // recognised before the general widget case, which would record their window title instead
        // of their caption.
        if (auto* b = qobject_cast<const QAbstractButton*>(obj))
            out[name] = b->text();
        else if (auto* m = qobject_cast<const QMenu*>(obj))
            out[name] = m->title();
        else if (auto* a = qobject_cast<const QAction*>(obj))
            out[name] = a->text();
        else if (auto* w = qobject_cast<const QWidget*>(obj))
            out[name] = w->windowTitle();
    }
    // Column headers are held by the model and are not objects with names, so they get made-up
    // keys: "header1" to "header4", numbered like the keys Caption1 to Caption4.
    for (int n = 0; n < 4; ++n)
        out["header" + QString::number(n + 1)] = form.FileList->Header(n);
    return out;
}

struct KeyCase {
    const char* name;
    const char* line;     // a line of section "main"
    const char* changed;  // the object whose caption changes; nullptr: nothing changes
    const char* caption;
};

// GoogleTest finds this function by its name and argument type and uses it to print a failing
// case. Without it the parameter would appear as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name << " (" << c.line << ")";
}

// Key names match in either case, and a key with an empty value counts as given: "Button21="
// clears the caption. The rows with nullptr are keys that must leave every recorded text
// unchanged, among them controls that have no caption.
const KeyCase kKeyCases[] = {
    {"Button", "Button8=Find", "Button8", "Find"},
    {"KeyInLowerCase", "button8=Find", "Button8", "Find"},
    {"EmptyCaption", "Button21=", "Button21", ""},
    {"CheckBoxKeyInUpperCase", "CHECKBOX1=Deeper", "CheckBox1", "Deeper"},
    {"MenuCommand", "Search1=Find files", "Search1", "Find files"},
    {"MenuBarCommand", "Wizard1=Guide", "Wizard1", "Guide"},
    {"Menu", "Filelist1=Lists", "Filelist1", "Lists"},
    {"LauncherButton", "Button11=Texte", "Button11", "Texte"},
    {"ColumnHeader", "Caption2=Name", "header2", "Name"},
    {"ListViewHasNoCaption", "ListView1=Files", nullptr, nullptr},
    {"CheckListBoxHasNoCaption", "CheckListBox1=Folders", nullptr, nullptr},
    {"PanelHasNoCaption", "Panel1=Blue", nullptr, nullptr},
    {"FormKeyLeavesTheTitle", "Form1=Window", nullptr, nullptr},
    {"UnknownControl", "NoSuchControl=x", nullptr, nullptr},
    {"MessageTextKey", "error=Fehler", nullptr, nullptr},
};

class CaptionKey : public testing::TestWithParam<KeyCase> {};

TEST_P(CaptionKey, ChangesOnlyTheNamedControlOfACaptionedKind) {
    const KeyCase& c = GetParam();
    std::map<QString, QString> before, after;
    {
        // The baseline comes from a language file that names nothing. Its folder and window live
        // in a scope of their own, so they are gone before the second folder is made.
        AppFolder app;
        app.WriteLanguage("English", "[main]\n");
        before = Captions(*MakeForm());
    }
    AppFolder app;
    app.WriteLanguage("English", std::string("[main]\n") + c.line + "\n");
    after = Captions(*MakeForm());
    if (c.changed) {
        // The operator[] used below would insert an empty entry for a missing name, so the name is
        // first required to exist.
        ASSERT_TRUE(after.count(c.changed));
        EXPECT_EQ(after[c.changed], QString::fromUtf8(c.caption));
        // Putting the old caption back lets the comparison of the whole maps show whether anything
        // besides the named control changed.
        after[c.changed] = before[c.changed];
    }
    EXPECT_EQ(after, before);
}

// The test names come from the table, so each name there has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Keys, CaptionKey, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyLanguage, ALanguageNamingOneButtonLeavesEverythingElseAtItsDefault) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\nButton8=Find\n");
    // The tool table is global and outlives a window. Filling it with a marker first proves that
    // applying a language overwrites each description, even when the language file has none. Tags
    // start at 1.
    for (int tag = 1; tag <= kLastUnitTag; ++tag)
        Units[tag].Description = "stale";
    auto form = MakeForm();
    EXPECT_EQ(form->Buttons[8]->text(), "Find");
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(form->FileList->Header(n), "Unknown");
    const LanguageTexts defaults;
    // A default-constructed LanguageTexts holds the built-in texts, which is what a key absent
    // from the language file must fall back to.
    EXPECT_EQ(CurrentTexts.error, defaults.error);
    EXPECT_EQ(CurrentTexts.processing, "Processing ");
    EXPECT_EQ(CurrentTexts.needType, defaults.needType);
    for (int tag = 1; tag <= kLastUnitTag; ++tag)
        EXPECT_EQ(Units[tag].Description, "No description") << tag;
}

TEST(ApplyLanguage, ReadsTheSharedTextsAndTheToolDescriptions) {
    AppFolder app;
    app.WriteLanguage("English",
                      "[main]\nerror=Fehler\nNoFiles=Nichts\n[Description]\n1=Tags\n9=Pages\n");
    auto form = MakeForm();
    EXPECT_EQ(CurrentTexts.error, "Fehler");
    EXPECT_EQ(CurrentTexts.noFiles, "Nichts");
    EXPECT_EQ(CurrentTexts.stop, "Stop");
    EXPECT_EQ(Units[1].Description, "Tags");
    EXPECT_EQ(Units[9].Description, "Pages");
    EXPECT_EQ(Units[2].Description, "No description");
    // The tool's identifier does not come from the language file; only its description is
    // translated.
    EXPECT_EQ(Units[8].Id, "Renamer");
}

TEST(ApplyLanguage, SwitchingKeepsCaptionsTheNewLanguageDoesNotName) {
    AppFolder app;
    app.WriteLanguage("Alpha", "[main]\nButton1=Mark all\nCaption1=Path\n");
    app.WriteLanguage("Beta", "[main]\nButton2=Unmark all\n");
    app.WriteSettings("[main]\nlang=Alpha\n");
    auto form = MakeForm();
    EXPECT_EQ(form->Buttons[1]->text(), "Mark all");
    EXPECT_EQ(form->FileList->Header(0), "Path");

    LanguageEntry(*form, "Beta")->trigger();
    EXPECT_EQ(CurrentLanguage, "Beta");
    EXPECT_TRUE(LanguageEntry(*form, "Beta")->isChecked());
    EXPECT_FALSE(LanguageEntry(*form, "Alpha")->isChecked());
    // Captions and headers differ here. A button keeps the text of the previous language when the
    // new one does not name it, while a header without a key goes back to "Unknown".
    EXPECT_EQ(form->Buttons[1]->text(), "Mark all");
    EXPECT_EQ(form->Buttons[2]->text(), "Unmark all");
    EXPECT_EQ(form->FileList->Header(0), "Unknown");
    form->close();
    EXPECT_EQ(IniFile(app.Settings()).ReadString("main", "lang", ""), "Beta");
}

TEST(ApplyLanguage, WidenedColumnsSurviveALanguageChange) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    app.WriteLanguage("German", "[main]\nCaption1=Pfad\n");
    app.WriteSettings("[main]\nWidth4=70\n");
    auto form = MakeForm();
    form->ListView1->header()->resizeSection(0, 260);
    LanguageEntry(*form, "German")->trigger();
    // Column 0 keeps the width set by hand, and column 3 keeps the 70 from the settings file
    // instead of returning to the default of 100.
    EXPECT_EQ(Widths(*form), (std::array<int, 4>{260, 100, 70, 70}));
    // The window is still open, so the width reached the file before any close.
    EXPECT_EQ(IniFile(app.Settings()).ReadInteger("main", "Width1", 0), 260);
}

TEST(ReceiveFolder, AddsExistingFoldersOnceWithASingleSlash) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    const auto data = app.path() / "Data";
    std::filesystem::create_directories(data);
    const QString dataText = PathToQString(data);
    struct Case {
        QString given;
        QStringList entries;
    };
    // With and without a final slash, the folder gives the same single entry. A path that does not
    // exist and a path to a file give none.
    const Case cases[] = {
        {dataText, {"1 " + dataText + "/"}},
        {dataText + "/", {"1 " + dataText + "/"}},
        {dataText + "/missing", {}},
        {PathToQString(app.path() / "lang" / "English.ini"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        auto form = MakeForm(c.given);
        EXPECT_EQ(Entries(form->CheckListBox1), c.entries);
    }

    // A folder already listed stays as it is, unchecked included.
    auto form = MakeForm(dataText);
    form->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    // Both spellings become the same entry before they are compared, so neither adds a second row,
    // and the cleared check mark shows that the existing row was not touched.
    form->ReceiveFolder(dataText);
    form->ReceiveFolder(dataText + "/");
    EXPECT_EQ(Entries(form->CheckListBox1), QStringList{"0 " + dataText + "/"});
    const auto other = app.path() / "Other";
    std::filesystem::create_directories(other);
    form->ReceiveFolder(PathToQString(other));
    EXPECT_EQ(Entries(form->CheckListBox1),
              QStringList({"0 " + dataText + "/", "1 " + PathToQString(other) + "/"}));
}

}  // namespace
}  // namespace qv
