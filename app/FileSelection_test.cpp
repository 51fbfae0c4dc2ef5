// The main window's file selection on real folders: the folder and extension lists with
// their commands and keys, dropped folders, the search, the file list's check commands,
// sorting by header clicks and the details box.
#include "app/FileListModel.h"
#include "app/Unit1.h"
#include "core/Search.h"
#include "core/ShortDate.h"
#include "gui/GuiTestSupport.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::AppFolder;
using test::Entries;
using test::WriteBytes;

// Giving the list as parent both appends the item and hands its ownership to the list, so nothing
// here deletes it.
void Append(QListWidget* list, const QString& text, bool checked = true) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// What a message box or input box showed.
struct Shown {
    // seen tells a box with empty texts apart from no box at all.
    QString title, text;
    bool seen = false;
};

// Answers the next input box with the text (or cancels it when answer is empty).
Shown AnswerInput(std::optional<QString> answer, const std::function<void()>& open) {
    // The handler is set before open() runs, because open() blocks in the box's own event loop
    // until the box is closed. An empty string is still an answer and is accepted; only nullopt
    // leaves the box unaccepted.
    Shown shown;
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(), box->labelText(), true};
        if (answer) {
            box->setTextValue(*answer);
            box->accept();
        }
    });
    open();
    return shown;
}

// Like AnswerInput, but for a message box, which must offer exactly one button: these boxes inform
// and ask nothing.
Shown CatchMessage(const std::function<void()>& open) {
    Shown shown;
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(), box->text(), true};
        EXPECT_EQ(box->buttons().size(), 1);
    });
    open();
    return shown;
}

// Each test gets its own application folder, a files folder inside it and a fresh main window. The
// tests work the window through its widgets and read the results back from the two check lists and
// from FileList.
class FileSelection : public ::testing::Test {
  protected:
    FileSelection() {
        // Written before the form is created, so that the form finds these texts when it starts.
        // They differ from ordinary wording, so an expected "Oops" or "Details" shows that the
        // text came from the language file.
        app.WriteLanguage("English",
                          "[main]\nCaption1=Path\nCaption2=Name\nCaption3=Size\nCaption4=Date\n"
                          "NoFiles=Nothing here\nerror=Oops\ninformation=Details\n");
        root = app.path() / "files";
        fs::create_directories(root);
        form = std::make_unique<TForm1>();
        form->WizardOffered = true;  // the wizard has tests of its own
    }

    // Folder entries end in a slash; P() below gives paths without one, as files are listed.
    QString Folder(const fs::path& dir) { return PathToQString(dir) + "/"; }

    // Makes a file of the given size under the test's root.
    fs::path File(const std::string& relative, std::size_t size = 1) {
        const fs::path p = root / relative;
        fs::create_directories(p.parent_path());
        WriteBytes(p, std::string(size, 'x'));
        return p;
    }

    // Replaces the extension list; every entry is added checked.
    void Extensions(std::initializer_list<const char*> exts) {
        form->CheckListBox2->clear();
        for (const char* e : exts)
            Append(form->CheckListBox2, e);
    }

    // Runs the search; the "no files" box, when it shows, is caught.
    Shown Search() {
        // The handler is set before the click, because a "no files" box would block inside it. The
        // box is told from the sentinel by its object name, so the sentinel never counts as seen.
        Shown shown;
        test::OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->objectName() != "sentinel")
                shown = {box->windowTitle(), box->text(), true};
        });
        QTest::mouseClick(form->Buttons[8], Qt::LeftButton);
        // The handler refers to the local shown, so it must be used up before this function
        // returns. Left waiting, it would also take the next box that a test opens.
        if (!shown.seen) {
            // No box: the watcher for one is still waiting and takes this one instead.
            QMessageBox sentinel;
            sentinel.setObjectName("sentinel");
            sentinel.exec();
        }
        return shown;
    }

    // The listed rows as "1 path" (checked) or "0 path", in list order.
    QStringList Listed() const {
        // A folder's entries come in no fixed order, so tests that list more than one file compare
        // ListedSorted() or look rows up by name.
        QStringList out;
        for (const auto& r : form->FileList->Rows())
            out << (r.checked ? "1 " : "0 ") + ToQString(r.path);
        return out;
    }
    // QStringList sorts by character code, capitals before small letters: "B/C/c.txt" comes before
    // "B/b.txt", and that before "a.txt". The expected lists are written in this order.
    QStringList ListedSorted() const {
        QStringList out = Listed();
        out.sort();
        return out;
    }
    QStringList Names() const {
        QStringList out;
        for (const auto& r : form->FileList->Rows())
            out << ToQString(r.Name());
        return out;
    }
    QString P(const std::string& relative) const { return PathToQString(root / relative); }

    // The order of these members matters: the form is destroyed first, while the application
    // folder it works with still exists.
    AppFolder app;
    fs::path root;
    std::unique_ptr<TForm1> form;
};

// With subfolders, A already covers A/B, so the search takes the check mark off A/B and b.txt is
// listed once. Without them both entries stay checked and each gives its own files; c.txt is then
// missing, since A/B/C is no entry.
TEST_F(FileSelection, NestedEntriesAreSearchedOnceWithSubfoldersAndEachWithout) {
    File("A/a.txt");
    File("A/B/b.txt");
    File("A/B/C/c.txt");
    const QString a = Folder(root / "A"), b = Folder(root / "A/B");
    struct Case {
        bool recurse;
        QStringList entries;
        QStringList listed;
    };
    const Case cases[] = {
        {true,
         {"1 " + a, "0 " + b},
         {"1 " + a + "B/C/c.txt", "1 " + a + "B/b.txt", "1 " + a + "a.txt"}},
        {false, {"1 " + a, "1 " + b}, {"1 " + a + "B/b.txt", "1 " + a + "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recurse);
        // Both lists are rebuilt for each case, because a search changes the check marks of the
        // folder list itself.
        form->CheckListBox1->clear();
        Append(form->CheckListBox1, a);
        Append(form->CheckListBox1, b);
        form->CheckBox1->setChecked(c.recurse);
        Extensions({"txt"});
        EXPECT_FALSE(Search().seen);
        EXPECT_EQ(Entries(form->CheckListBox1), c.entries);
        EXPECT_EQ(ListedSorted(), c.listed);
    }

    // Of two equal entries the earlier is unchecked and the files are listed once.
    form->CheckListBox1->clear();
    // A/B is entered twice with subfolders on: the later entry keeps its check mark and brings
    // both b.txt and C/c.txt.
    Append(form->CheckListBox1, b);
    Append(form->CheckListBox1, b);
    form->CheckBox1->setChecked(true);
    Search();
    EXPECT_EQ(Entries(form->CheckListBox1), QStringList({"0 " + b, "1 " + b}));
    EXPECT_EQ(ListedSorted(), QStringList({"1 " + b + "C/c.txt", "1 " + b + "b.txt"}));
}

// The list holds two checked folders that do not exist, X and also-missing, one unchecked one,
// gone, and two real ones. The search drops the first two, passes over gone without removing it,
// and goes on to Y and Z in spite of the gaps.
TEST_F(FileSelection, MissingFoldersLeaveTheListAndTheOthersAreSearched) {
    File("Y/y.txt");
    File("Z/z.txt");
    File("Z/.hidden.txt");
    File("Z/.cache/inside.txt");
    const QString x = Folder(root / "X"), y = Folder(root / "Y"), z = Folder(root / "Z");
    const QString gone = Folder(root / "gone");
    Append(form->CheckListBox1, x);
    Append(form->CheckListBox1, gone, false);
    Append(form->CheckListBox1, y);
    Append(form->CheckListBox1, Folder(root / "also-missing"));
    Append(form->CheckListBox1, z);
    Extensions({"txt"});
    // Stale rows and check marks of an earlier list go.
    form->FileList->Fill({FileListRow("/old/row.txt", {})});
    // The old row is unchecked so that the search has to show its own rows checked whatever marks
    // were there before.
    form->FileList->CheckAll(false);

    EXPECT_FALSE(Search().seen);
    // Unchecked entries stay whether or not they exist.
    EXPECT_EQ(Entries(form->CheckListBox1), QStringList({"0 " + gone, "1 " + y, "1 " + z}));
    // A hidden file is listed; a hidden folder is not entered.
    EXPECT_EQ(ListedSorted(),
              QStringList({"1 " + y + "y.txt", "1 " + z + ".hidden.txt", "1 " + z + "z.txt"}));
}

// The extension txt finds report.TXT, so letter case is ignored in the match, while the path and
// name columns keep the case of the file on disk.
TEST_F(FileSelection, SearchFillsTheFourColumns) {
    const fs::path file = File("D/report.TXT", 1234);
    Append(form->CheckListBox1, Folder(root / "D"));
    Extensions({"htm", "txt"});
    Search();
    ASSERT_EQ(form->FileList->rowCount(), 1);
    struct stat st {};
    // The expected date comes from the file itself rather than from the clock, so the test also
    // holds when midnight passes between making the file and searching.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const QStringList expected{P("D/report.TXT"), "report.TXT", "1234",
                               ToQString(ShortDateString(st.st_mtime))};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(form->FileList->data(form->FileList->index(0, column), Qt::DisplayRole),
                  expected[column]);
    }
    // Rows found by a search start out checked.
    EXPECT_EQ(form->FileList->data(form->FileList->index(0, 0), Qt::CheckStateRole), Qt::Checked);
}

// A long search can be stopped by its button, by Esc and by closing the window; the button
// counts what it has found meanwhile, and what was found is listed.
TEST_F(FileSelection, ALongSearchCanBeStopped) {
    // Each file lies two folders deep, which gives the search about 800 folders to enter, enough
    // work for the timer to fire before it is done.
    for (int i = 0; i < 400; ++i)
        File("tree/d" + std::to_string(i) + "/e/f.txt");
    Append(form->CheckListBox1, Folder(root / "tree"));
    Extensions({"txt"});
    const QString caption = form->Buttons[8]->text();
    // The search button is also its stop button, so the first way clicks the same button that
    // started the search.
    const std::function<void()> stops[] = {
        [&] { form->Buttons[8]->click(); },
        [&] { QTest::keyClick(form.get(), Qt::Key_Escape); },
    };
    for (const auto& stop : stops) {
        QString shownWhileSearching;
        int ticks = 0;
        QTimer timer;
        // A timer of 0 fires as soon as events are handled, so it can only reach a running search
        // that handles events as it goes. Only the first tick acts: the timer still runs when the
        // sentinel box is open, and a second click on the button would then start a new search.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Stop once the search has been seen under way.
            if (++ticks == 1) {
                shownWhileSearching = form->Buttons[8]->text();
                stop();
            }
        });
        timer.start(0);
        Search();
        timer.stop();
        EXPECT_TRUE(shownWhileSearching.startsWith("Stop (")) << shownWhileSearching.toStdString();
        // After a stop the button has its own caption back, without the count.
        EXPECT_EQ(form->Buttons[8]->text(), caption);
        // Fewer than 400 rows shows that the search ended early; the exact number depends on how
        // far it got.
        EXPECT_LT(form->FileList->rowCount(), 400);
    }
    // Closing the window ends the search, and then the window.
    form->show();
    // The close is queued before the search starts and so runs inside it, at the first moment the
    // search handles events.
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    Search();
    EXPECT_FALSE(form->isVisible());
    // Unlike the two stops above, closing leaves no rows in the list.
    EXPECT_EQ(form->FileList->rowCount(), 0);
}

// There are three ways to find nothing: no file fits, no extension is checked, or no folder is
// checked. The last two would find page.htm if the marks were set, so they show that unchecked
// entries are not used.
TEST_F(FileSelection, EmptyResultShowsTheNoFilesBox) {
    File("E/page.htm");
    struct Case {
        const char* what;
        bool folderChecked;
        std::vector<std::pair<const char*, bool>> exts;
    };
    const Case cases[] = {
        {"no matching file", true, {{"mp3", true}}},
        {"no checked extension", true, {{"htm", false}}},
        {"no checked folder", false, {{"htm", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->CheckListBox1->clear();
        Append(form->CheckListBox1, Folder(root / "E"), c.folderChecked);
        form->CheckListBox2->clear();
        for (const auto& [ext, checked] : c.exts)
            Append(form->CheckListBox2, ext, checked);
        const Shown shown = Search();
        EXPECT_TRUE(shown.seen);
        EXPECT_EQ(shown.text, "Nothing here");
        EXPECT_EQ(shown.title, "Oops");
        EXPECT_EQ(form->FileList->rowCount(), 0);
    }
}

// The commands run one after another on the same four rows, so each expected list builds on the
// marks the step before it left.
TEST_F(FileSelection, CheckCommandsFromButtonsAndMenu) {
    for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.htm", "delta.txt"})
        File(std::string("F/") + name);
    Append(form->CheckListBox1, Folder(root / "F"));
    Extensions({"*"});
    Search();
    ASSERT_EQ(form->FileList->rowCount(), 4);
    auto checkedNames = [this] {
        QStringList out;
        for (const auto& r : form->FileList->Rows()) {
            if (r.checked)
                out << ToQString(r.Name());
        }
        out.sort();
        return out;
    };
    auto* menuUncheck = form->findChild<QAction*>("Uncheckall1");
    menuUncheck->trigger();
    EXPECT_EQ(checkedNames(), QStringList());
    // The order of the rows after a search is not known, so the test takes whichever name stands
    // in row 0 and expects the button that inverts the marks to check the other three.
    form->FileList->SetChecked(0, true);
    const QString first = ToQString(form->FileList->Row(0).Name());
    QTest::mouseClick(form->Buttons[3], Qt::LeftButton);
    QStringList others{"Alpha.txt", "beta.TXT", "delta.txt", "gamma.htm"};
    others.removeOne(first);
    EXPECT_EQ(checkedNames(), others);
    QTest::mouseClick(form->Buttons[1], Qt::LeftButton);
    EXPECT_EQ(checkedNames().size(), 4);

    // Check by mask: a plain substring of the name, letter case ignored, no wildcards.
    struct Mask {
        std::optional<QString> answer;  // nullopt: the box is cancelled
        QStringList checked;
    };
    // The order of the cases matters. "A.T" finds the three names with "a.t" in them, as in
    // "Alpha.txt"; cancelling and an empty text then leave those marks alone. "*.txt" is taken
    // literally, is in no name and so clears every mark, which lets "GAMMA" show that it sets one
    // anew.
    const Mask masks[] = {
        {"A.T", {"Alpha.txt", "beta.TXT", "delta.txt"}},
        {std::nullopt, {"Alpha.txt", "beta.TXT", "delta.txt"}},
        {"", {"Alpha.txt", "beta.TXT", "delta.txt"}},
        {"*.txt", {}},
        {"GAMMA", {"gamma.htm"}},
    };
    // The input box takes its title from this button's caption, even when it is opened from the
    // menu.
    form->Buttons[4]->setText("Mask it");
    for (const auto& m : masks) {
        SCOPED_TRACE(m.answer.value_or("(cancel)").toStdString());
        const Shown shown =
            AnswerInput(m.answer, [&] { form->findChild<QAction*>("Checkbymask1")->trigger(); });
        EXPECT_EQ(shown.title, "Mask it");
        EXPECT_EQ(shown.text, "Check all items which contain");
        EXPECT_EQ(checkedNames(), m.checked);
    }

    // This button removes the unchecked rows, and after the last mask only gamma.htm is checked.
    QTest::mouseClick(form->Buttons[5], Qt::LeftButton);
    EXPECT_EQ(Names(), QStringList{"gamma.htm"});
}

// The direction turns with every click and is not kept per column: the six clicks sort up, down,
// up, down, up, down. Sizes, dates and names each give a different order, so a sort by the wrong
// column shows.
TEST_F(FileSelection, HeaderClicksAlternateTheDirectionWhateverTheColumn) {
    struct Made {
        const char* name;
        std::size_t size;
        int daysAgo;
    };
    for (const Made& m : {Made{"b.txt", 30, 1}, Made{"C.txt", 10, 3}, Made{"a.txt", 20, 2}}) {
        const fs::path p = File(std::string("S/") + m.name, m.size);
        // The files are one, two and three days old (86400 seconds a day), so no two share a time
        // of last change.
        const std::time_t when = std::time(nullptr) - m.daysAgo * 86400;
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(p.c_str(), &times), 0);
    }
    Append(form->CheckListBox1, Folder(root / "S"));
    Extensions({"txt"});
    Search();
    // A check mark goes with its row.
    for (int row = 0; row < 3; ++row)
        form->FileList->SetChecked(row, form->FileList->Row(row).path.ends_with("C.txt"));

    form->show();
    // The header has to be laid out before its sections have positions that a click can hit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QHeaderView* header = form->ListView1->header();
    // Clicks five pixels in from the section's left edge, past the border where a press could
    // begin a resize.
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    struct Step {
        int column;
        QStringList names;
    };
    const Step steps[] = {
        {2, {"C.txt", "a.txt", "b.txt"}},  // size, smallest first
        {1, {"C.txt", "b.txt", "a.txt"}},  // name, descending, letter case ignored
        {1, {"a.txt", "b.txt", "C.txt"}},  // name again, ascending
        {3, {"b.txt", "a.txt", "C.txt"}},  // date, latest first
        {0, {"a.txt", "b.txt", "C.txt"}},  // path, ascending
        {2, {"b.txt", "a.txt", "C.txt"}},  // size, largest first
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.column);
        click(s.column);
        EXPECT_EQ(form->SortColumn, s.column);
        EXPECT_EQ(Names(), s.names);
        // Only C.txt was left checked before the sorts, so its mark has to move with it through
        // every order.
        for (const auto& r : form->FileList->Rows())
            EXPECT_EQ(r.checked, r.Name() == "C.txt") << r.path;
    }
    // The last click sorted sizes downwards, yet the flag is true: after a click it holds the
    // direction that the next click will use.
    EXPECT_TRUE(form->SortAscending);
}

// Halves go to the even neighbour: 1536 / 1024 = 1.5 gives 2, 2560 / 1024 = 2.5 also gives 2, and
// 512 / 1024 = 0.5 gives 0. Plain rounding up would give 3 and 1 for the last two.
TEST_F(FileSelection, DetailsBoxRoundsKbHalvesToEven) {
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"k1536.bin", 1536}, {"k2560.bin", 2560}, {"k512.bin", 512}})
        File("K/" + name, size);
    Append(form->CheckListBox1, Folder(root / "K"));
    Extensions({"bin"});
    Search();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    const std::map<QString, QString> kb{
        {"k1536.bin", "1536 (2 Kb)"}, {"k2560.bin", "2560 (2 Kb)"}, {"k512.bin", "512 (0 Kb)"}};
    QTreeView* view = form->ListView1;
    // The rows can come in any order, so the expected size is looked up by the row's name.
    for (int row = 0; row < 3; ++row) {
        const FileListRow r = form->FileList->Row(row);
        const QString name = ToQString(r.Name());
        SCOPED_TRACE(name.toStdString());
        // visualRect gives viewport coordinates, which is why the mouse events below go to the
        // viewport and not to the view.
        const QRect place = view->visualRect(form->FileList->index(row, 1));
        const Shown shown = CatchMessage([&] {
            // A right press selects the row under the pointer and shows its details.
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, place.center());
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, place.center());
            // Handles whatever the press and release have queued, so that a box opened that way is
            // caught before CatchMessage returns.
            QApplication::processEvents();
        });
        ASSERT_TRUE(shown.seen);
        EXPECT_EQ(shown.title, "Details");
        EXPECT_EQ(shown.text, "Path: " + ToQString(r.path) + "\nName: " + name +
                                  "\nSize: " + kb.at(name) +
                                  "\nDate: " + ToQString(ShortDateString(*r.changed)));
    }

    // A file that cannot be read is listed with the size -1: 0 Kb.
    form->FileList->Fill({FileListRow("/nowhere/x.bin", {})});
    // Called directly, without a click or a selection. -1 / 1024 is just below zero and rounds to
    // 0, shown without a minus sign.
    const Shown unreadable = CatchMessage([&] { form->ShowFileDetails(0); });
    EXPECT_TRUE(unreadable.text.contains("\nSize: -1 (0 Kb)\n")) << unreadable.text.toStdString();
}

// The answers are given one after another to the same list, so each expected list holds all that
// was added before. One leading dot is taken off: ".mp3" becomes "mp3", "." becomes empty and is
// not added, and "..gz" keeps its second dot. A space inside the text is allowed.
TEST_F(FileSelection, AddExtensionStripsOneDotAndAddsOnlyNewTexts) {
    form->Buttons[9]->setText("New type");
    struct Step {
        std::optional<QString> answer;
        QStringList entries;
    };
    const Step steps[] = {
        {".mp3", {"1 mp3"}},
        {"mp3", {"1 mp3"}},
        {std::nullopt, {"1 mp3"}},
        {"", {"1 mp3"}},
        {".", {"1 mp3"}},
        {"..gz", {"1 mp3", "1 .gz"}},
        {"tar gz", {"1 mp3", "1 .gz", "1 tar gz"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.answer.value_or("(cancel)").toStdString());
        const Shown shown =
            AnswerInput(s.answer, [&] { QTest::mouseClick(form->Buttons[9], Qt::LeftButton); });
        EXPECT_EQ(shown.title, "New type");
        EXPECT_EQ(shown.text, "Type new extension");
        EXPECT_EQ(Entries(form->CheckListBox2), s.entries);
    }
}

// The list is kept as the keys of a settings section: what a key cannot hold is refused
// with a message, so the list always reads back at the next start as it was.
TEST_F(FileSelection, AddExtensionRefusesTextsTheSettingsCannotKeep) {
    // "TXT" is refused only because "txt" is already listed: the settings do not tell keys apart
    // by letter case. The other texts hold an equals sign, start like a section or a comment, or
    // have a space at an end.
    form->CheckListBox2->clear();
    Append(form->CheckListBox2, "txt");
    for (const char* text : {"TXT", "a=b", "[x]", ";c", "#d", " e", "f "}) {
        SCOPED_TRACE(text);
        Shown message;
        // Two boxes follow each other: the input box and then the message. The handler for the
        // message is set inside the first one, before accept(), because the message may open
        // before the click returns.
        test::OnNextModal([&](QWidget* modal) {
            test::OnNextModal([&](QWidget* box) {
                auto* m = qobject_cast<QMessageBox*>(box);
                ASSERT_NE(m, nullptr);
                message = {m->windowTitle(), m->text(), true};
            });
            auto* input = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(input, nullptr);
            input->setTextValue(QString::fromUtf8(text));
            input->accept();
        });
        QTest::mouseClick(form->Buttons[9], Qt::LeftButton);
        EXPECT_TRUE(message.seen);
        EXPECT_EQ(message.title, "Oops");
        EXPECT_TRUE(message.text.startsWith("This extension cannot be added"))
            << message.text.toStdString();
        // The list is compared after each refusal, so a text that was added in spite of its
        // message would show at once.
        EXPECT_EQ(Entries(form->CheckListBox2), QStringList{"1 txt"});
    }
    // What is kept reads back as it was.
    for (const char* text : {"a.b", "x-y", "UPPER"})
        AnswerInput(QString::fromUtf8(text),
                    [&] { QTest::mouseClick(form->Buttons[9], Qt::LeftButton); });
    const QStringList kept = Entries(form->CheckListBox2);
    // The list must be stored by the time close() returns: the second form is built right after it
    // and reads the settings while the first one still exists.
    form->close();
    TForm1 again;
    EXPECT_EQ(Entries(again.CheckListBox2), kept);
}

// Both lists answer to the same keys and to matching commands, so each part runs the same steps on
// either list and expects the same result.
TEST_F(FileSelection, DeleteKeysRemoveSelectedEntriesAndCtrlDeleteEmptiesTheList) {
    for (QListWidget* list : {form->CheckListBox1, form->CheckListBox2}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->clear();
        for (const char* e : {"one", "two", "three", "four"})
            Append(list, e);
        // Two entries that are not neighbours are selected, so removing the first shifts the
        // second: "four" moves from place 3 to place 2 and must still be the one that goes.
        list->item(1)->setSelected(true);
        list->item(3)->setSelected(true);
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(Entries(list), QStringList({"1 one", "1 three"}));
        // Nothing has been selected again since the last removal; Ctrl+Delete empties the list
        // whatever is selected.
        QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(list->count(), 0);
    }

    // The same through the buttons and menu items.
    struct Command {
        QListWidget* list;
        std::function<void()> removeSelected, clear;
    };
    // For each list, one way to remove the selected entries and one to empty it. Only the first
    // list's removal goes through a button here; the other three are menu items.
    const Command commands[] = {
        {form->CheckListBox1, [&] { QTest::mouseClick(form->Buttons[7], Qt::LeftButton); },
         [&] { form->findChild<QAction*>("Clearlist1")->trigger(); }},
        {form->CheckListBox2, [&] { form->findChild<QAction*>("Removeextension1")->trigger(); },
         [&] { form->findChild<QAction*>("Clearlest1")->trigger(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        for (const char* e : {"one", "two", "three"})
            Append(c.list, e);
        c.list->item(0)->setSelected(true);
        c.removeSelected();
        EXPECT_EQ(Entries(c.list), QStringList({"1 two", "1 three"}));
        c.clear();
        EXPECT_EQ(c.list->count(), 0);
    }
    EXPECT_EQ(form->CheckListBox1->count() + form->CheckListBox2->count(), 0);
}

// Music is listed twice, unchecked, with another folder between, so that a drop which stops at the
// first equal entry would show.
TEST_F(FileSelection, DroppedFoldersAreCheckedOrAdded) {
    const fs::path music = root / "Music", video = root / "Video";
    fs::create_directories(music);
    fs::create_directories(video);
    const QString musicEntry = Folder(music);
    Append(form->CheckListBox1, musicEntry, false);
    Append(form->CheckListBox1, "/elsewhere/", false);
    Append(form->CheckListBox1, musicEntry, false);
    // Sends the enter event first, as a real drag would, and the window must accept it before the
    // drop. Both events only point to mime, which therefore has to live until the second one has
    // been handled.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(form.get(), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    // This file exists, so it is passed over for not being a folder, while /no/such/folder is
    // passed over for not existing.
    const QString file = PathToQString(File("notes.txt"));

    // Every equal entry gets its check mark; nothing is added.
    drop({QUrl::fromLocalFile(PathToQString(music))});
    EXPECT_EQ(Entries(form->CheckListBox1),
              QStringList({"1 " + musicEntry, "0 /elsewhere/", "1 " + musicEntry}));
    // A new folder, with or without its final slash, is added once; files and folders that
    // do not exist are passed over.
    drop({QUrl::fromLocalFile(file), QUrl::fromLocalFile(PathToQString(video) + "/"),
          QUrl::fromLocalFile(PathToQString(video)), QUrl::fromLocalFile("/no/such/folder")});
    EXPECT_EQ(Entries(form->CheckListBox1), QStringList({"1 " + musicEntry, "0 /elsewhere/",
                                                         "1 " + musicEntry, "1 " + Folder(video)}));
}

// The browser's title is the caption of the button, although the test opens it from the menu.
TEST_F(FileSelection, AddFolderOpensTheBrowserAtHomeTitledWithTheButton) {
    const fs::path chosen = root / "Chosen";
    fs::create_directories(chosen);
    form->Buttons[6]->setText("Pick a folder");
    QString title, start;
    // The first browser chooses the folder; the second is cancelled and adds nothing.
    for (bool choose : {true, false}) {
        // A new handler is needed for each browser, since one handler serves only one box.
        test::OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            start = dialog->directory().absolutePath();
            if (choose) {
                // A folder browser accepts the folder it shows when nothing is selected;
                // selecting an entry would wait for the dialog's folder list to be read.
                dialog->setDirectory(PathToQString(chosen));
                // QFileDialog makes accept() protected, but it is a slot and can be called by its
                // name.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        form->findChild<QAction*>("Adddirectory1")->trigger();
    }
    // title and start now hold what the second browser showed, so it opened at home again although
    // the first one had ended in Chosen.
    EXPECT_EQ(title, "Pick a folder");
    EXPECT_EQ(start, QDir::homePath());
    // One entry after two browsers: the chosen folder was added checked and with its final slash,
    // and the cancelled browser added nothing.
    EXPECT_EQ(Entries(form->CheckListBox1), QStringList{"1 " + Folder(chosen)});
}

}  // namespace
}  // namespace qv
