// The tool-window frame, driven through a small tool that exists only here.
#include "gui/ToolWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/RunWrites.h"
#include "gui/FormHelpers.h"
#include "gui/GuiTestSupport.h"
#include "gui/UndoRunsDialog.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

using test::AppFolder;
using test::WriteBytes;

// Presses the frame's buttons as a user would and checks captions, titles, message boxes and file
// contents. Small tools are wrapped in windows that make the frame and expose its widgets. A
// typical test writes files, lends the window a pointer to their list and clicks; the click
// returns when the run is over, so checks can follow at once. What happens in between is caught by
// a hook in the tool, and a message box by a handler registered before the click, because the
// click waits for the box. The last tests work on kept runs and the dialog that lists them.
struct Seen {
    QString title, status, button;
    int progress;
};

// Appends "+" to each file; what the frame shows while a file is in hand is recorded,
// and a hook lets a test act in the middle of the run.
class PlusTool : public BatchTool {
  public:
    // The id is also the settings section used below. The close test reads "PlusTool" and
    // "HtmlOnly" as literals, so a change here must be made there too.
    const char* Id() const override { return "PlusTool"; }
    ExtensionFilter Filter() const override {
        return htmlOnly ? ExtensionFilter::HtmlSet : ExtensionFilter::AllFiles;
    }
    SkipRules Rules() const override {
        return {MissingFileRule::PassOver, ReadOnlyRule::LeaveAlone, true};
    }
    // The ending of the path picks the outcome. ".bad" throws, which ends the run; ".ro" lists the
    // path as failed and returns, and the run goes on to the next file. Any other file gets its
    // "+", so the content counts the runs: "x" becomes "x+", then "x++".
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        if (path.ends_with(".bad"))
            throw RunError("Cannot open file " + path);
        if (path.ends_with(".ro")) {
            ctx.failures.push_back(path);  // the change did not take effect
            return;
        }
        WriteBytes(path, test::ReadBytes(path) + "+");
        // The hook comes after the write, so a stop or close made in it finds this file already
        // changed. The count goes up only while a hook is set, and it is not reset between runs: a
        // second run over three files would pass 4, 5 and 6.
        if (onFile)
            onFile(++done);
    }
    // The base constructor calls this, so a test has to set htmlOnly after it has made the window;
    // a value stored by an earlier close in the same settings is what a new window starts with.
    void LoadOptions(const IniFile& s) override { htmlOnly = s.ReadBool(Id(), "HtmlOnly", false); }
    void SaveOptions(IniFile& s) const override { s.WriteBool(Id(), "HtmlOnly", htmlOnly); }

    bool htmlOnly = false;
    int done = 0;
    std::function<void(int)> onFile;
};

class PlusWindow : public ToolWindow {
  public:
    PlusWindow() : ToolWindow(std::make_unique<PlusTool>()) {
        // The frame has to be made before the window is pressed or shown a status: the base
        // class's widget pointers are null until makeFrame sets them, and processClicked uses them
        // unchecked.
        const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
        process = frame.process;
        status = frame.status;
        progress = frame.progress;
        edit = Named(new QLineEdit(this), "Edit1");
        box = Named(new QCheckBox(this), "CheckBox1");
        kept = Named(new QCheckBox(this), "CheckBox2");
        // The three controls cover the three ways Esc is handled: edit is registered here, kept is
        // registered as a keeper, and box is left alone so that the first showing has to register
        // it. The showing passes over controls already in either set, so kept does not become a
        // closer later.
        closeOnEscIn({edit});
        keepEscIn({kept});
    }
    using ToolWindow::startWhenShown;
    PlusTool& plus() { return static_cast<PlusTool&>(tool()); }
    QPushButton* process;
    QLabel* status;
    QProgressBar* progress;
    QLineEdit* edit;
    QCheckBox* box;
    QCheckBox* kept;
};

class ToolWindowTest : public ::testing::Test {
  protected:
    // Every file starts as "x", and the full paths come back in the order of the names. The window
    // stores a pointer to the list, not a copy, so a test keeps the result in a variable of its
    // own for as long as runs use it.
    std::vector<std::string> Files(std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const char* n : names) {
            WriteBytes(app.path() / n, "x");
            out.push_back((app.path() / n).string());
        }
        return out;
    }
    std::string Content(const char* name) { return test::ReadBytes(app.path() / name); }
    AppFolder app;
};

TEST_F(ToolWindowTest, RunShowsProgressStatusAndStopCaption) {
    // The main window must be visible: a percentage is put only in front of the titles of visible
    // windows, and the test expects it on both.
    QWidget main;  // the main window stands behind the tool window
    main.setWindowTitle("Quorvane 1.0");
    main.show();
    PlusWindow w;
    w.setWindowTitle("Plus");
    // Made before the first showing on purpose. The frame connects to the option controls it finds
    // at that moment, so a check box added after show() would not reset the status line.
    auto* option = new QCheckBox("x", &w);  // an option of the window
    w.show();
    QStringList titles;
    auto files = Files({"a.txt", "b.txt", "c.txt"});
    w.setSelectedFiles(&files);
    std::vector<Seen> seen;
    // The hook runs inside ProcessFile, with the progress of the files before it: nothing reported
    // yet for the first, 1 of 3 as 33% for the second, 2 of 3 as 67% for the third.
    w.plus().onFile = [&](int) {
        seen.push_back(
            {ApplicationTitle(), w.status->text(), w.process->text(), w.progress->value()});
        titles << w.windowTitle() + " | " + main.windowTitle();
    };
    EXPECT_EQ(w.process->text(), "Process");
    EXPECT_EQ(w.status->text(), "Waiting...");
    w.process->click();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Quorvane");
    EXPECT_EQ(seen[1].title, "33% - Quorvane");
    EXPECT_EQ(seen[2].title, "67% - Quorvane");
    EXPECT_EQ(seen[2].progress, 67);
    EXPECT_EQ(seen[1].status, ToQString("Processing " + files[1]));
    EXPECT_EQ(seen[0].button, "Stop");
    // The second percentage replaces the first instead of piling up as "67% - 33% - Plus", because
    // the prefix is put before the own title saved in a window property. Going idle restores that
    // title and clears the property.
    EXPECT_EQ(titles, (QStringList{"Plus | Quorvane 1.0", "33% - Plus | 33% - Quorvane 1.0",
                                   "67% - Plus | 67% - Quorvane 1.0"}));
    EXPECT_EQ(w.windowTitle(), "Plus");
    EXPECT_EQ(main.windowTitle(), "Quorvane 1.0");
    EXPECT_EQ(ApplicationTitle(), "Quorvane");
    EXPECT_EQ(w.process->text(), "Process");
    // What the run did stays in the status line.
    EXPECT_EQ(w.status->text(), "Done: 3 files worked on, 0 left alone, 0 failed");
    // Until an option changes.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
    // The click toggles the check box, whose signal puts the waiting text back because no run is
    // under way. The bar was already at 0, since going idle resets it before the summary is shown.
    EXPECT_EQ(w.status->text(), "Waiting...");
    EXPECT_EQ(w.progress->value(), 0);
    EXPECT_EQ(Content("c.txt"), "x+");
}

TEST_F(ToolWindowTest, EmptyWorkingListShowsTheMessageAndStaysIdle) {
    PlusWindow w;
    // With the HTML filter on, neither .txt file is left to work on. The caption "Error" tells
    // this message from an error that ended a run, which has "Quorvane" as its caption.
    w.plus().htmlOnly = true;
    auto files = Files({"a.txt", "b.txt"});
    w.setSelectedFiles(&files);
    QString text, caption;
    test::OnNextModal([&](QWidget* box) {
        text = static_cast<QMessageBox*>(box)->text();
        caption = box->windowTitle();
    });
    w.process->click();
    EXPECT_EQ(text, "No HTML files found");
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(w.process->text(), "Process");
    EXPECT_EQ(Content("a.txt"), "x");
}

TEST_F(ToolWindowTest, StopPressTakesEffectAfterTheFileInHand) {
    PlusWindow w;
    auto files = Files({"a.txt", "b.txt", "c.txt"});
    w.setSelectedFiles(&files);
    // The press arrives while the outer processClicked is still on the stack. The button then
    // reads "Stop", so the inner call requests the stop and returns without starting a second run.
    // The file in hand is finished: 1 worked on and 2 not reached make up the 3.
    w.plus().onFile = [&](int n) {
        if (n == 1)
            w.process->click();  // a nested press during the run
    };
    w.process->click();
    EXPECT_EQ(Content("a.txt"), "x+");
    EXPECT_EQ(Content("b.txt"), "x");
    EXPECT_EQ(w.process->text(), "Process");
    // The status line says the run stopped, and what it did not come to.
    EXPECT_EQ(w.status->text(), "Stopped: 1 worked on, 0 left alone, 0 failed, 2 not reached");
    // The next press starts a fresh run.
    w.plus().onFile = nullptr;
    // The new press clears the old stop request and takes the whole list again, not just the rest:
    // a.txt gets a second "+" while c.txt gets its first.
    w.process->click();
    EXPECT_EQ(Content("c.txt"), "x+");
}

// A run that an error ended shows the error, and then what the run did before it.
TEST_F(ToolWindowTest, ErrorStaysInTheStatusLineWithTheCounts) {
    PlusWindow w;
    auto files = Files({"a.txt", "b.bad", "c.txt"});
    w.setSelectedFiles(&files);
    QString text;
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    w.process->click();
    EXPECT_EQ(text, ToQString("Cannot open file " + files[1] + "."));
    // The file that ended the run is in none of the counts: a.txt is the 1 worked on and c.txt the
    // 1 not reached, while b.bad appears only in the error text in front of them.
    EXPECT_EQ(w.status->text(), ToQString("Cannot open file " + files[1] +
                                          ". Stopped: 1 worked on, 0 left alone, 0 failed, 1 "
                                          "not reached"));
    EXPECT_EQ(Content("c.txt"), "x");
}

TEST_F(ToolWindowTest, CloseDuringARunWaitsForTheRunAndStoresOptions) {
    PlusWindow window;
    PlusWindow* w = &window;
    w->show();
    w->plus().htmlOnly = true;
    auto files = Files({"a.htm", "b.htm", "c.htm"});
    w->setSelectedFiles(&files);
    bool visibleAfterClose = false;
    // Closing during the run is refused and remembered, so the window is still visible right after
    // close(). At its end processClicked closes again, and that second close stores the options.
    w->plus().onFile = [&](int n) {
        if (n == 1) {
            w->close();
            visibleAfterClose = w->isVisible();
        }
    };
    w->process->click();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(Content("c.htm"), "x+");
    EXPECT_FALSE(w->isVisible()) << "the window closes once the run is idle";
    EXPECT_TRUE(IniFile(app.Settings()).ReadBool("PlusTool", "HtmlOnly", false));
    PlusWindow again;
    EXPECT_TRUE(again.plus().htmlOnly) << "options are loaded at creation";
}

TEST_F(ToolWindowTest, EscClosesOnKeyReleaseExceptFromTheControlsThatKeepIt) {
    struct Case {
        const char* control;  // empty: the window itself
        bool closes;
    };
    for (const Case& c :
         {Case{"", true}, Case{"CheckBox1", true}, Case{"Edit1", true}, Case{"CheckBox2", false}}) {
        // A fresh window for each case, since the one before may be closed and the Esc controls
        // are registered at a window's first showing.
        PlusWindow w;
        w.show();
        // An empty name has the terminating zero as its first character, so the condition is false
        // and the key goes to the window itself, which handles Esc in its own key events instead
        // of the event filter.
        QWidget* target = *c.control ? w.findChild<QWidget*>(c.control) : &w;
        ASSERT_NE(target, nullptr);
        QTest::keyPress(target, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << c.control << ": a press alone never closes";
        QTest::keyRelease(target, Qt::Key_Escape);
        EXPECT_EQ(!w.isVisible(), c.closes) << c.control;
    }
}

TEST_F(ToolWindowTest, FilesThatFailedAreNamedInOneMessage) {
    PlusWindow w;
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        // These files are ordinary writable ones; the ending alone makes PlusTool report them as
        // failed.
        files.push_back((app.path() / ("f" + std::to_string(i) + ".ro")).string());
        WriteBytes(files.back(), "x");
    }
    files.push_back(Files({"fine.txt"})[0]);
    w.setSelectedFiles(&files);
    QString text, caption;
    int boxes = 0;
    test::OnNextModal([&](QWidget* box) {
        ++boxes;
        text = static_cast<QMessageBox*>(box)->text();
        caption = box->windowTitle();
    });
    w.process->click();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, "Error");
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12) << text.toStdString();
    EXPECT_EQ(lines[0], "Files that could not be changed: 12");
    EXPECT_EQ(lines[1], ToQString(files[0]));
    EXPECT_EQ(lines[10], ToQString(files[9]));
    EXPECT_EQ(lines[11], "...");
    EXPECT_EQ(Content("fine.txt"), "x+") << "the other files are worked on";
}

TEST_F(ToolWindowTest, ARunCanStartByItselfOnceTheWindowIsShown) {
    PlusWindow w;
    auto files = Files({"a.txt"});
    w.setSelectedFiles(&files);
    w.startWhenShown(50);
    // Twice the delay passes without a start, because the timer is set by the first showing and
    // not by startWhenShown.
    QTest::qWait(100);
    EXPECT_EQ(Content("a.txt"), "x") << "nothing before the window is shown";
    w.show();
    EXPECT_EQ(Content("a.txt"), "x") << "nor at once";
    QTRY_COMPARE_WITH_TIMEOUT(Content("a.txt"), std::string("x+"), 2000);
    w.hide();
    w.show();
    // Three times the delay. The first showing used up the delay, so a second start here would
    // show as "x++".
    QTest::qWait(150);
    EXPECT_EQ(Content("a.txt"), "x+") << "only at the first showing";
}

// Plans to append the suffix option to every name; a run renames as planned.
class SuffixTool : public BatchTool {
  public:
    const char* Id() const override { return "SuffixTool"; }
    SkipRules Rules() const override { return {}; }
    bool HasPlan() const override { return true; }
    // The suffix is read each time a plan is made, so a changed option shows in the next plan:
    // "a.txt" gives "a.txt.a", and after the change "a.txt.b".
    std::vector<PlannedAction> PlanActions(const std::vector<WorkItem>& work,
                                           RunControl&) override {
        std::vector<PlannedAction> plan;
        for (const WorkItem& item : work)
            plan.push_back({item, item.path + suffix});
        return plan;
    }
    // Works from the planned action and not from the path it is given, so it needs ctx.action to
    // be set. Reporting the new name puts it in the selected list, where a later run would
    // otherwise look for a name that is gone.
    void ProcessFile(const std::string&, FileContext& ctx) override {
        std::filesystem::rename(ctx.action->item.path, ctx.action->target);
        ctx.ReplaceSelected(ctx.action->target);
    }
    void LoadOptions(const IniFile&) override {}
    void SaveOptions(IniFile&) const override {}
    std::string suffix = ".a";
};

class SuffixWindow : public ToolWindow {
  public:
    SuffixWindow() : ToolWindow(std::make_unique<SuffixTool>()) {
        process = makeFrame("Button1", "Label1", "ProgressBar1").process;
    }
    SuffixTool& suffix() { return static_cast<SuffixTool&>(tool()); }
    QPushButton* process;
};

TEST_F(ToolWindowTest, ThePlanShownIsWhatTheRunPerforms) {
    SuffixWindow w;
    auto files = Files({"a.txt", "b.txt"});
    w.setSelectedFiles(&files);
    std::vector<PlannedAction> plan = w.plan();
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[1].target, files[1] + ".a");
    w.suffix().suffix = ".b";  // the plan follows the options as they are now
    plan = w.plan();
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].target, files[0] + ".b");
    // A copy, because the run writes the new names into files itself; the old names are needed to
    // check that they no longer exist.
    const std::vector<std::string> before = files;
    w.process->click();
    EXPECT_EQ(files, (std::vector<std::string>{plan[0].target, plan[1].target}));
    EXPECT_TRUE(std::filesystem::exists(plan[1].target));
    EXPECT_FALSE(std::filesystem::exists(before[1]));
}

// Rewrites each file in capitals through the run's writer, as the real tools do.
class UpperTool : public BatchTool {
  public:
    const char* Id() const override { return "UpperTool"; }
    SkipRules Rules() const override { return {}; }
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        std::string text = test::ReadBytes(path);
        // toupper takes values of unsigned char; a byte above 127 can be negative as a plain char,
        // and passing that on is undefined.
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Written through the run's writer, unlike PlusTool's direct write, so that the run can be
        // kept and undone.
        ctx.writes->Replace(path, FileIdentity::At(path),
                            [&](int fd) { return WriteAll(fd, text); });
    }
    void LoadOptions(const IniFile&) override {}
    void SaveOptions(IniFile&) const override {}
};

class UpperWindow : public ToolWindow {
  public:
    UpperWindow() : ToolWindow(std::make_unique<UpperTool>()) {
        const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
        process = frame.process;
        status = frame.status;
        undo = frame.undo;
        keep = frame.keep;
        auto* layout = new QVBoxLayout(this);
        frame.stackInto(layout);
    }
    QPushButton* process;
    QLabel* status;
    QPushButton* undo;
    QCheckBox* keep;
};

TEST_F(ToolWindowTest, UndoLastRunBringsBackWhatTheRunChangedAndNothingChangedSince) {
    UpperWindow w;
    std::vector<std::string> files = Files({"a.txt", "b.txt"});
    WriteBytes(files[1], "bee");
    w.setSelectedFiles(&files);
    EXPECT_EQ(w.undo->text(), "Undo last run");
    EXPECT_EQ(w.keep->text(), "Keep for undo");
    EXPECT_FALSE(w.undo->isEnabled()) << "no run yet";

    // Without Keep for undo the run keeps nothing, and the box is checked again after it.
    w.keep->setChecked(false);
    // With the box unchecked the run gets no undo policy, so it returns no kept run and the button
    // stays disabled.
    w.process->click();
    EXPECT_EQ(Content("a.txt"), "X");
    EXPECT_FALSE(w.undo->isEnabled());
    EXPECT_TRUE(w.keep->isChecked());

    // Puts a.txt back so that the next run has a change to undo. b.txt stays "BEE", which capitals
    // leave the same, yet it is still rewritten and kept: the undo below counts it as the 1 left
    // alone.
    WriteBytes(files[0], "x");
    w.process->click();
    ASSERT_TRUE(w.undo->isEnabled());
    EXPECT_EQ(Content("a.txt"), "X");
    EXPECT_EQ(Content("b.txt"), "BEE");
    // Another program changes b.txt after the run: the undo leaves it and names it.
    WriteBytes(files[1], "mine");
    QString text;
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    w.undo->click();
    EXPECT_EQ(Content("a.txt"), "x");
    EXPECT_EQ(Content("b.txt"), "mine");
    EXPECT_EQ(w.status->text(), "Undone: 1 brought back, 1 left alone");
    EXPECT_EQ(text, ToQString(files[1] + ": changed since the run; left as it is"));
    EXPECT_FALSE(w.undo->isEnabled()) << "the run is undone";
}

TEST_F(ToolWindowTest, TheKeptRunsAreListedNewestFirstAndTheSelectedOneIsUndone) {
    const UndoPolicy policy = UndoPolicy::FromSettings(IniFile(SettingsPath()));
    // The counts below are exact, so kept runs from before must go first.
    for (const KeptRun& run : KeptRuns(policy))
        ForgetRun(policy, run.name);  // those of the other tests
    UpperWindow w;
    std::vector<std::string> files = Files({"a.txt"});
    w.setSelectedFiles(&files);
    w.process->click();
    // The runs then leave different contents: the first turned "x" into "X", the second turns "y"
    // into "Y". The file can match just one of them, which decides which undo may touch it.
    WriteBytes(files[0], "y");
    w.process->click();
    ASSERT_EQ(Content("a.txt"), "Y");
    UndoRunsDialog dialog(policy, QStringLiteral("Undo a run"));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("RunList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "UpperTool");
    EXPECT_EQ(list->topLevelItem(0)->text(3), "1");
    // The older run left "X", which the newer run replaced since: the file is left alone.
    list->setCurrentItem(list->topLevelItem(1));
    QString text;
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    dialog.undoSelected();
    EXPECT_EQ(Content("a.txt"), "Y");
    EXPECT_TRUE(text.startsWith("Undone: 0 brought back, 1 left alone")) << text.toStdString();
    // The newest run is still what the file is: it comes back to "y".
    ASSERT_EQ(list->topLevelItemCount(), 2);
    list->setCurrentItem(list->topLevelItem(0));
    test::OnNextModal([&](QWidget* box) { text = static_cast<QMessageBox*>(box)->text(); });
    dialog.undoSelected();
    EXPECT_EQ(Content("a.txt"), "y");
    EXPECT_EQ(text, "Undone: 1 brought back, 0 left alone");
}

// A run of tool that replaces the file at path by bytes, kept as policy says; returns its
// name.
std::string KeptRunOf(const UndoPolicy& policy, const char* tool, const std::string& path,
                      const std::string& bytes) {
    // The order matters: the record is attached before the replacement so that the old content is
    // kept, and the writer ends before the record, whose End gives the name. The record is also
    // declared first, so it outlives the writer that points to it.
    UndoRecord record(policy, tool);
    RunWrites writes;
    writes.KeepFor(&record);
    writes.Replace(path, FileIdentity::At(path), [&](int fd) { return WriteAll(fd, bytes); });
    writes.End();
    return record.End();
}

TEST_F(ToolWindowTest, TheKeptRunsAreFilteredByToolAndFolderAndAFilteredRunIsUndone) {
    const UndoPolicy policy = UndoPolicy::FromSettings(IniFile(SettingsPath()));
    for (const KeptRun& run : KeptRuns(policy))
        ForgetRun(policy, run.name);  // those of the other tests
    // Two tools in two folders, "text" and "texts": a folder is not the beginning of a name.
    std::filesystem::create_directories(app.path() / "text");
    std::filesystem::create_directories(app.path() / "texts");
    const std::vector<std::string> files = Files({"text/1.txt", "texts/2.txt", "texts/3.txt"});
    // The runs are made in this order so that newest first means run3, run2, run1 in every
    // expectation below.
    const std::string run1 = KeptRunOf(policy, "ToolA", files[0], "A1");
    const std::string run2 = KeptRunOf(policy, "ToolB", files[1], "B2");
    const std::string run3 = KeptRunOf(policy, "ToolA", files[2], "A3");
    ASSERT_FALSE(run1.empty() || run2.empty() || run3.empty());

    UndoRunsDialog dialog(policy, QStringLiteral("Undo a run"), [](const std::string& id) {
        return id == "ToolA" ? QStringLiteral("tool a") : QString();  // ToolB has no caption
    });
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("RunList"));
    auto* tool = dialog.findChild<QComboBox*>(QStringLiteral("RunTool"));
    auto* folder = dialog.findChild<QLineEdit*>(QStringLiteral("RunFolder"));
    auto* undo = dialog.findChild<QPushButton*>(QStringLiteral("UndoThis"));
    ASSERT_TRUE(list && tool && folder && undo);
    // The tools among the runs by their captions, an id where there is none.
    QStringList tools;
    for (int i = 0; i < tool->count(); ++i)
        tools << tool->itemText(i);
    // The order follows neither the ids nor the age of the runs: "ToolB" stands before "tool a"
    // because capitals sort before small letters.
    EXPECT_EQ(tools, QStringList({"All tools", "ToolB", "tool a"}));
    const auto shown = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names.push_back(FromQString(list->topLevelItem(i)->data(0, Qt::UserRole).toString()));
        return names;
    };

    struct Case {
        const char* name;
        QString tool;    // the entry chosen
        QString folder;  // typed
        std::vector<std::string> runs;
    };
    const QString root = ToQString(app.path().string());
    // "/tex" begins both folder names as text but is no folder of either, so nothing passes;
    // likewise "/text" must not let in the files of "/texts".
    const Case cases[] = {
        {"no filter: newest first", "All tools", "", {run3, run2, run1}},
        {"one tool", "tool a", "", {run3, run1}},
        {"the other tool", "ToolB", "", {run2}},
        {"a folder", "All tools", root + "/text", {run1}},
        {"a folder typed with a slash", "All tools", root + "/texts/", {run3, run2}},
        {"a folder above", "All tools", root, {run3, run2, run1}},
        {"a folder no run changed", "All tools", root + "/tex", {}},
        {"both", "tool a", root + "/texts", {run3}},
        {"both, and none passes", "ToolB", root + "/text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->setCurrentIndex(tool->findText(c.tool));
        folder->setText(c.folder);
        // When nothing passes, the list holds one row with a notice and no run name, which reads
        // as one empty string. That is why an empty expectation is compared with {""} and not with
        // an empty list.
        EXPECT_EQ(shown(), c.runs.empty() ? std::vector<std::string>{""} : c.runs);
        EXPECT_EQ(undo->isEnabled(), !c.runs.empty());
        if (c.runs.empty())
            EXPECT_EQ(list->topLevelItem(0)->text(0), "No kept run passes the filters");
        else
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    }

    // Undoing the one entry the filters leave undoes that run, and the filters stay.
    tool->setCurrentIndex(tool->findText("tool a"));
    folder->setText(root + "/texts");
    ASSERT_EQ(shown(), std::vector<std::string>{run3});
    test::OnNextModal([](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); });
    undo->click();
    // Only run3 is undone: its file is "x" again, while the files of run1 and run2 keep what those
    // runs wrote.
    EXPECT_EQ(Content("texts/3.txt"), "x");
    EXPECT_EQ(Content("texts/2.txt"), "B2");
    EXPECT_EQ(Content("text/1.txt"), "A1");
    EXPECT_EQ(tool->currentText(), "tool a");
    ASSERT_EQ(shown(), std::vector<std::string>{run3});
    EXPECT_EQ(list->topLevelItem(0)->text(2), "tool a (undone)");
    // The undo is a run of its own, named after the run it undid.
    tool->setCurrentIndex(tool->findText("Undo runs"));
    // The folder filter is still set to "texts", and the undo passes it because the file it
    // brought back lies there.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), ToQString("undo of " + run3));
}

}  // namespace
}  // namespace qv
