/*
 * Runs small tools over real files in a temporary directory and checks what RunBatch and PlanBatch
 * make of them. RecordingTool keeps the paths that reach it and reacts as a test tells it to,
 * while Recorder keeps the events; the tests compare both with the BatchResult and with what is on
 * disk. The tools further down rewrite files, or plan their steps, to exercise the run's writer
 * and the order of a plan. The last two tests use no run: they check that paths with control
 * characters are escaped and read back. One of them switches the code page and must set it back,
 * because what counts as a control character depends on it.
 */
#include "core/Batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/RunError.h"
#include "core/RunWrites.h"
#include "core/TextFile.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A tool that records what reaches it; its rules and reactions are set by each test.
class RecordingTool : public BatchTool {
  public:
    const char* Id() const override { return "Recorder"; }
    ExtensionFilter Filter() const override { return filter; }
    SkipRules Rules() const override { return rules; }
    // A non-empty text is a failed check, so failCheck alone makes the run end as NothingToDo with
    // this message.
    std::string Check(const LanguageTexts& t) const override {
        return failCheck ? t.typeSmthToFirst : std::string();
    }
    // The path is recorded before any reaction, so processed also holds a file that throws or is
    // declined. The reactions that end the work come first, which is why such a file leaves no
    // output line.
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        processed.push_back(path);
        // The text has no full stop at its end; the test of the error's message relies on that to
        // see RunBatch add one.
        if (path == throwAt)
            throw RunError("'x41' is not a valid integer value");
        if (path == outOfMemoryAt)
            throw std::bad_alloc();
        // Declining is not a failure: the file counts in leftAlone, and returning here keeps it
        // from giving output.
        if (path == declineAt) {
            ctx.leftAlone = true;
            return;
        }
        // Requesting a stop does not return: the file still gives its output and counts as worked
        // on.
        if (path == stopAt)
            ctx.run.requestStop();
        // Reports a new path without moving anything on disk, so a path listed twice still exists
        // when its second entry is processed.
        if (!renameTo.empty())
            ctx.ReplaceSelected(path + renameTo);
        ctx.output.push_back("did " + path);
    }
    void Finish() override { ++finishes; }
    void LoadOptions(const IniFile&) override {}
    void SaveOptions(IniFile&) const override {}

    // Counts the calls of Finish: one for a run that started, even if it ended by an error or a
    // stop, and none for a run with nothing to do.
    int finishes = 0;
    ExtensionFilter filter = ExtensionFilter::AllFiles;
    SkipRules rules;
    bool failCheck = false;
    // The first four are whole paths compared with the file in hand, and left empty they match no
    // file. renameTo is a suffix, and empty means that no new path is reported.
    std::string throwAt, outOfMemoryAt, declineAt, stopAt, renameTo;
    // Grows from run to run; a test that runs the tool again and compares the list must clear it
    // in between.
    std::vector<std::string> processed;
};

// Collects what RunBatch tells the front end, in the order of the calls. Nothing resets it between
// runs, so tests assign a new Recorder, clear a list or pass a fresh one.
struct Recorder : BatchEvents {
    void FileStarted(const std::string& p) override { started.push_back(p); }
    void Progress(int p) override { percents.push_back(p); }
    void Output(const std::string& line) override { lines.push_back(line); }
    void RunFinished() override { ++finished; }
    std::vector<std::string> started, lines;
    std::vector<int> percents;
    int finished = 0;
};

// GoogleTest builds a new fixture for each test, so the directory, the tool's settings and the
// recorded events never carry over from one test to the next.
class BatchTest : public ::testing::Test {
  protected:
    // Making a name again overwrites the file and returns the same path. The default content has
    // no zero byte, so the binary rule does not apply to it.
    std::string Make(const std::string& name, std::string_view content = "text\n") {
        const auto p = dir / name;
        WriteBytes(p, content);
        return p.string();
    }
    // The list is taken by reference because RunBatch writes new paths into it. Each call has its
    // own RunControl; tests that share one between runs, or use another tool, call RunBatch
    // themselves.
    BatchResult Run(std::vector<std::string>& selected) {
        RunControl run;
        return RunBatch(tool, selected, run, events, texts);
    }
    TempDir dir;
    RecordingTool tool;
    Recorder events;
    LanguageTexts texts;
};

TEST_F(BatchTest, ProgressCountsEveryPositionOfTheWorkingList) {
    std::vector<std::string> three{Make("a"), Make("b"), Make("c")};
    EXPECT_EQ(Run(three).outcome, BatchOutcome::Finished);
    // Percentages are rounded to the nearest whole: 2 of 3 is 66.7 and gives 67, where cutting off
    // would give 66.
    EXPECT_EQ(events.percents, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(tool.processed, three);
    EXPECT_EQ(events.started, three);
    EXPECT_EQ(events.lines.size(), 3u);
    EXPECT_EQ(events.finished, 1);
}

TEST_F(BatchTest, HtmlFilterKeepsOnlyPagesInOrder) {
    tool.filter = ExtensionFilter::HtmlSet;
    std::vector<std::string> selected;
    for (int i = 0; i < 10; ++i)
        selected.push_back(Make("f" + std::to_string(i) + ".txt"));
    // Only places 3 and 7 pass the filter. The upper-case ending shows that case is ignored, and
    // ".php3" that the set holds more than the htm endings.
    selected[3] = Make("index.HTM");
    selected[7] = Make("page.php3");
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(tool.processed, (std::vector<std::string>{selected[3], selected[7]}));
    // Progress is measured against the two files of the working list, not the ten selected: 1 of 2
    // is 50.
    EXPECT_EQ(events.percents, (std::vector<int>{50, 100}));
}

TEST_F(BatchTest, EmptyListAndFailedCheckStartNothing) {
    const struct {
        ExtensionFilter filter;
        bool failCheck;
        bool withFiles;
        std::string message;
    } rows[] = {
        {ExtensionFilter::AllFiles, false, false, "No files found"},
        {ExtensionFilter::HtmlSet, false, true, "No HTML files found"},
        {ExtensionFilter::Mp3Set, false, true, "No mp3/m3u files found"},
        {ExtensionFilter::AllFiles, true, true, "Type something to the first field"},
    };
    // The rows with a filter fail because notes.txt matches neither set. The last row has a file
    // that passes the filter, so only the failed check can end that run.
    for (const auto& r : rows) {
        tool.filter = r.filter;
        tool.failCheck = r.failCheck;
        std::vector<std::string> selected;
        if (r.withFiles)
            selected = {Make("notes.txt")};
        const BatchResult res = Run(selected);
        EXPECT_EQ(res.outcome, BatchOutcome::NothingToDo);
        EXPECT_EQ(res.message, r.message);
    }
    // The tool and the recorder are not reset between the rows, so these checks cover all four
    // runs at once.
    EXPECT_TRUE(tool.processed.empty());
    EXPECT_TRUE(events.started.empty());
    EXPECT_EQ(events.finished, 0);
    EXPECT_EQ(tool.finishes, 0);
}

// The files stand in the order ok, gone, ro, bin, so their places are worth 25, 50, 75 and 100
// percent, and a missing number tells which file gave no progress step. In the first row gone is
// passed over, which drops the 50, yet it counts as left alone with ro and bin: 3.
TEST_F(BatchTest, SkipRulesDecideStatusProgressAndWork) {
    struct Row {
        SkipRules rules;
        std::vector<std::string> started;  // names that got a status line
        std::vector<int> percents;
        std::vector<std::string> processed;
        std::size_t leftAlone;  // as the summary counts them: passed over ones too
    };
    // Files: ok, gone (missing), ro (read-only), bin (holds a zero byte).
    const Row rows[] = {
        {{MissingFileRule::PassOver, ReadOnlyRule::LeaveAlone, true},
         {"ok", "ro", "bin"},
         {25, 75, 100},
         {"ok"},
         3},
        {{MissingFileRule::LeaveAlone, ReadOnlyRule::LeaveAlone, false},
         {"ok", "gone", "ro", "bin"},
         {25, 50, 75, 100},
         {"ok", "bin"},
         2},
        {{MissingFileRule::EndRun, ReadOnlyRule::Process, false}, {"ok"}, {25}, {"ok"}, 0},
        {{MissingFileRule::Process, ReadOnlyRule::LeaveAlone, true},
         {"ok", "gone", "ro", "bin"},
         {25, 50, 75, 100},
         {"ok", "gone"},
         2},
        {{MissingFileRule::PassOver, ReadOnlyRule::Process, false},
         {"ok", "ro", "bin"},
         {25, 75, 100},
         {"ok", "ro", "bin"},
         1},
        {{MissingFileRule::PassOver, ReadOnlyRule::LeaveAloneNoProgress, false},
         {"ok", "ro", "bin"},
         {25, 100},
         {"ok", "bin"},
         2},
    };
    // The length 3 is given because a string built from the bare literal would end at the zero
    // byte and make bin a plain text file.
    const std::string ok = Make("ok"), ro = Make("ro"), bin = Make("bin", std::string("a\0b", 3));
    const std::string gone = (dir / "gone").string();
    // Clears the owner's write bit, which is what the read-only rule goes by.
    chmod(ro.c_str(), 0444);
    const auto full = [&](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back((dir / n).string());
        return out;
    };
    for (const auto& r : rows) {
        tool.rules = r.rules;
        tool.processed.clear();
        events = Recorder();
        std::vector<std::string> selected{ok, gone, ro, bin};
        const BatchResult result = Run(selected);
        EXPECT_EQ(events.started, full(r.started));
        EXPECT_EQ(events.percents, r.percents);
        EXPECT_EQ(tool.processed, full(r.processed));
        // Holds because this tool neither fails nor declines a file here, so each processed file
        // counts as worked on.
        EXPECT_EQ(result.workedOn, r.processed.size());
        EXPECT_EQ(result.leftAlone, r.leftAlone);
    }
}

TEST_F(BatchTest, StopTakesEffectAfterTheFileInHand) {
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c")};
    tool.stopAt = selected[1];
    const BatchResult stopped = Run(selected);
    EXPECT_EQ(stopped.outcome, BatchOutcome::Stopped);
    EXPECT_EQ(stopped.workedOn, 2u);
    EXPECT_EQ(stopped.notReached, 1u);
    EXPECT_EQ(tool.processed, (std::vector<std::string>{selected[0], selected[1]}));
    // The file that asked for the stop still gets its progress step, 67; the third file gets none.
    EXPECT_EQ(events.percents, (std::vector<int>{33, 67}));
    EXPECT_EQ(tool.finishes, 1);
    // The next run starts with the stop flag cleared.
    tool.stopAt.clear();
    tool.processed.clear();
    const BatchResult finished = Run(selected);
    EXPECT_EQ(finished.outcome, BatchOutcome::Finished);
    EXPECT_EQ(finished.notReached, 0u);
    EXPECT_EQ(tool.processed.size(), 3u);
}

TEST_F(BatchTest, AnErrorEndsTheRunWithAFullStop) {
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c"), Make("d")};
    tool.throwAt = selected[1];
    const BatchResult res = Run(selected);
    EXPECT_EQ(res.outcome, BatchOutcome::Error);
    // The thrown text ends without a full stop, and the run's message has one.
    EXPECT_EQ(res.message, "'x41' is not a valid integer value.");
    // The file in hand is the error's; the files after it were not reached.
    EXPECT_EQ(res.workedOn, 1u);
    // Of four files one was worked on and two were not reached. The failing one is in neither
    // count, nor does it get a progress step, so the percentages end at 25.
    EXPECT_EQ(res.notReached, 2u);
    EXPECT_EQ(tool.processed.size(), 2u);
    EXPECT_EQ(events.percents, std::vector<int>{25});
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(tool.finishes, 1);
}

// std::bad_alloc is not a RunError, yet it must end the run in the same way, with Finish still
// called, instead of leaving RunBatch as an exception.
TEST_F(BatchTest, RunningOutOfMemoryEndsTheRunWithItsMessage) {
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c")};
    tool.outOfMemoryAt = selected[1];
    const BatchResult res = Run(selected);
    EXPECT_EQ(res.outcome, BatchOutcome::Error);
    EXPECT_EQ(res.message, "Out of memory.");
    EXPECT_EQ(tool.processed.size(), 2u);
    EXPECT_EQ(events.lines, std::vector<std::string>{"did " + selected[0]});
    EXPECT_EQ(tool.finishes, 1);
}

TEST_F(BatchTest, PipesDevicesAndFilesAToolDeclinesAreLeftAloneByEveryRule) {
    const auto pipe = (dir / "pipe").string();
    // Opening a pipe for reading waits until something opens it for writing, so a run that tried
    // to read this one for its zero byte test would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    for (const MissingFileRule missing : {MissingFileRule::PassOver, MissingFileRule::Process}) {
        for (const ReadOnlyRule readOnly : {ReadOnlyRule::LeaveAlone, ReadOnlyRule::Process}) {
            std::vector<std::string> selected{Make("a"), pipe, "/dev/null", Make("b")};
            // The rules ask for binary files to be left alone, so the run has to look into
            // ordinary files, which makes it matter that the pipe and the device are sorted out
            // first.
            tool.rules = {missing, readOnly, true};
            tool.declineAt = selected[3];
            tool.processed.clear();
            events.percents.clear();
            const BatchResult res = Run(selected);
            EXPECT_EQ(res.outcome, BatchOutcome::Finished);
            // The declined file did reach the tool, while the pipe and /dev/null did not. All
            // three count as left alone, and all three get their progress step.
            EXPECT_EQ(tool.processed, (std::vector<std::string>{selected[0], selected[3]}));
            EXPECT_TRUE(res.failures.empty());
            EXPECT_EQ(res.workedOn, 1u);
            EXPECT_EQ(res.leftAlone, 3u);
            EXPECT_EQ(events.percents, (std::vector<int>{25, 50, 75, 100}));
        }
    }
}

TEST_F(BatchTest, NewPathsReplaceTheirSelectedEntry) {
    // The first and third entries are the same path. Each must end with exactly one ".new", so a
    // new path given for one entry must not be extended again through the other.
    std::vector<std::string> selected{Make("a.txt"), Make("b.htm"), Make("a.txt")};
    tool.filter = ExtensionFilter::AllFiles;
    tool.renameTo = ".new";
    Run(selected);
    EXPECT_EQ(selected,
              (std::vector<std::string>{(dir / "a.txt.new").string(), (dir / "b.htm.new").string(),
                                        (dir / "a.txt.new").string()}));
}

// Adds a line "x" to each file in place; the file at spoilAt is replaced by a pipe right
// after its rewrite was handed over.
class Appender : public RecordingTool {
  public:
    // The added line ends in CR LF, but the file on disk ends up with LF alone: style carries the
    // file's own line break from LoadFileText to SaveInPlace.
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        LineBreak style = LineBreak::Lf;
        const std::string text = LoadFileText(path, &style);
        SaveInPlace(path, text + "x\r\n", style, ctx);
        // The rewrite has been handed over but need not be in place yet. With a pipe now at the
        // path, it fails when the run carries it out, after ProcessFile has returned.
        if (path == spoilAt) {
            std::filesystem::remove(path);
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
    }
    std::string spoilAt;
};

TEST_F(BatchTest, RewritesHandedToTheRunsGroupAllTakeEffectInTheirOrder) {
    // More files than one flush takes, and a file listed again through a link: its second
    // rewrite must start from its first.
    std::vector<std::string> selected;
    // Going past kMaxFiles forces a flush in the middle of the run, and the three files beyond it
    // are left for a later one.
    for (std::size_t i = 0; i < RunWrites::kMaxFiles + 3; ++i)
        selected.push_back(Make("f" + std::to_string(i)));
    const auto link = dir / "link";
    std::filesystem::create_symlink(selected[1], link);
    // The link goes right after the file it points to, when that file's first rewrite may still be
    // waiting. If the second load missed it, f1 would end with one "x" instead of two.
    selected.insert(selected.begin() + 2, link.string());
    Appender appender;
    RunControl run;
    const BatchResult res = RunBatch(appender, selected, run, events, texts);
    EXPECT_EQ(res.workedOn, selected.size());
    EXPECT_TRUE(res.failures.empty());
    EXPECT_EQ(ReadBytes(selected[0]), "text\nx\n");
    EXPECT_EQ(ReadBytes(selected[1]), "text\nx\nx\n");
    EXPECT_EQ(ReadBytes(selected.back()), "text\nx\n");
    // The directory must hold the files and the link and nothing else, so no temporary file of the
    // writer is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
              static_cast<long>(selected.size()));
}

// A text tool that appends a line to each file; at meddleAt, another program appends one of
// its own while the tool works on the file.
class MeddledAppender : public BatchTool {
  public:
    const char* Id() const override { return "MeddledAppender"; }
    // Leaving binary files alone makes the run read each file first, so LoadText can work from
    // those bytes and from what the file was at that moment.
    SkipRules Rules() const override {
        return {MissingFileRule::PassOver, ReadOnlyRule::LeaveAlone, /*leaveBinaryAlone=*/true};
    }
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        LineBreak style = LineBreak::Lf;
        // Passing ctx matters: it ties the text to the state the file had when read, which
        // SaveInPlace needs to notice a later change.
        const std::string text = LoadText(path, ctx, &style);
        if (path == meddleAt) {
            // Appending, rather than rewriting, makes the file longer after it was read and keeps
            // its old text, so the test can tell whose line survived.
            std::FILE* f = std::fopen(path.c_str(), "ab");
            std::fputs("theirs\n", f);
            std::fclose(f);
        }
        SaveInPlace(path, text + "ours\r\n", style, ctx);
    }
    void LoadOptions(const IniFile&) override {}
    void SaveOptions(IniFile&) const override {}
    std::string meddleAt;
};

TEST_F(BatchTest, AFileAnotherProgramChangedWhileTheToolWorkedOnItKeepsThatChange) {
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c")};
    MeddledAppender tool;
    tool.meddleAt = selected[1];
    RunControl run;
    const BatchResult res = RunBatch(tool, selected, run, events, texts);
    EXPECT_EQ(res.outcome, BatchOutcome::Finished);
    // The changed file becomes a failure and does not end the run: the third file is still
    // rewritten, and the second holds neither a lost nor a mixed text.
    EXPECT_EQ(res.failures, std::vector<std::string>{selected[1]});
    EXPECT_EQ(res.workedOn, 2u);
    EXPECT_EQ(ReadBytes(selected[0]), "text\nours\n");
    EXPECT_EQ(ReadBytes(selected[1]), "text\ntheirs\n");
    EXPECT_EQ(ReadBytes(selected[2]), "text\nours\n");
}

TEST_F(BatchTest, ARewriteThatFailsAtTheFlushIsAFailureNotWork) {
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c")};
    Appender appender;
    appender.spoilAt = selected[1];
    RunControl run;
    const BatchResult res = RunBatch(appender, selected, run, events, texts);
    EXPECT_EQ(res.outcome, BatchOutcome::Finished);
    EXPECT_EQ(res.failures, std::vector<std::string>{selected[1]});
    // Although ProcessFile returned normally for all three, the count is 2: a file whose rewrite
    // fails at the flush is taken out of the work and named as a failure. Its content is not read
    // here, since it is now a pipe.
    EXPECT_EQ(res.workedOn, 2u);
    EXPECT_EQ(ReadBytes(selected[0]), "text\nx\n");
    EXPECT_EQ(ReadBytes(selected[2]), "text\nx\n");
}

// Plans to give every file the suffix ".new", last file first; performs a step by moving
// the file to its planned target.
class SuffixPlanner : public RecordingTool {
  public:
    bool HasPlan() const override { return true; }
    // Planning backwards makes the order of the plan differ from that of the list, so a run that
    // went by the list instead would be caught.
    std::vector<PlannedAction> PlanActions(const std::vector<WorkItem>& work,
                                           RunControl& run) override {
        if (stopWhilePlanning)
            run.requestStop();  // what was planned so far must not be performed
        std::vector<PlannedAction> plan;
        for (auto it = work.rbegin(); it != work.rend(); ++it)
            plan.push_back({*it, it->path + ".new"});
        return plan;
    }
    bool stopWhilePlanning = false;
    // The assertions hold the run to its contract for planning tools: action is set and belongs to
    // the path passed. The output is the same ActionLine a dry run prints, so both runs can be
    // compared with the preview.
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        ASSERT_NE(ctx.action, nullptr);
        ASSERT_EQ(ctx.action->item.path, path);
        std::filesystem::rename(path, ctx.action->target);
        ctx.ReplaceSelected(ctx.action->target);
        ctx.output.push_back(ActionLine(*ctx.action));
    }
};

// A planner that gives no step to a file that is gone, as the renamer does, keeping the
// list's order.
class GoneSkippingPlanner : public RecordingTool {
  public:
    bool HasPlan() const override { return true; }
    // Each step's target is the file's own path, and the inherited ProcessFile moves nothing. The
    // items keep their selectedIndex, which still shows the places that the gone files left open.
    std::vector<PlannedAction> PlanActions(const std::vector<WorkItem>& work,
                                           RunControl&) override {
        std::vector<PlannedAction> plan;
        for (const WorkItem& item : work) {
            if (std::filesystem::exists(item.path))
                plan.push_back({item, item.path});
        }
        return plan;
    }
};

// A file the plan passed over because it was gone counts as left alone, and the progress
// counts it by its place in the list, as a run without a plan would; also when a stop
// ends the run before the files after it.
TEST_F(BatchTest, FilesAPlanPassesOverCountAsLeftAloneAndInTheProgress) {
    GoneSkippingPlanner planner;
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c"), Make("d")};
    std::filesystem::remove(selected[1]);
    RunControl run;
    Recorder events;
    const BatchResult result = RunBatch(planner, selected, run, events, texts);
    // The plan has three steps, but the third file is at place 3 of 4 and gives 75; counting by
    // steps would give 33, 67 and 100.
    EXPECT_EQ(events.percents, (std::vector<int>{25, 75, 100}));
    EXPECT_EQ(result.workedOn, 3u);
    EXPECT_EQ(result.leftAlone, 1u);

    std::filesystem::remove(selected[3]);  // gone at the end of the list too
    Recorder tail;
    const BatchResult second = RunBatch(planner, selected, run, tail, texts);
    // The last step is again at place 3 of 4, so progress ends at 75 and no 100 follows for the
    // gone file behind it.
    EXPECT_EQ(tail.percents, (std::vector<int>{25, 75}));
    EXPECT_EQ(second.leftAlone, 2u);

    planner.stopAt = selected[0];
    Recorder stopped;
    const BatchResult early = RunBatch(planner, selected, run, stopped, texts);
    EXPECT_EQ(early.outcome, BatchOutcome::Stopped);
    EXPECT_EQ(early.workedOn, 1u);
    EXPECT_EQ(early.leftAlone, 0u) << "the files after the stop were not come to";
    // The plan holds two steps, of which one was performed, so one is not reached. The two gone
    // files behind the stop are in no count.
    EXPECT_EQ(early.notReached, 1u);
}

TEST_F(BatchTest, APlanIsPreviewedPrintedByADryRunAndPerformedAsPlanned) {
    SuffixPlanner planner;
    std::vector<std::string> selected{Make("a"), Make("b"), Make("c")};
    RunControl run;
    const std::vector<PlannedAction> plan = PlanBatch(planner, selected, run, texts);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].item.path, selected[2]);
    // Reversing the plan does not change where an item came from: the first step still points to
    // the third selected entry, which is how its new path finds the right place.
    EXPECT_EQ(plan[0].item.selectedIndex, 2u);
    std::vector<std::string> planLines;
    for (const auto& step : plan)
        planLines.push_back(ActionLine(step));
    EXPECT_EQ(planLines[2], selected[0] + "\t" + selected[0] + ".new");

    Recorder dry;
    const std::vector<std::string> before = selected;
    EXPECT_EQ(RunBatch(planner, selected, run, dry, texts, true).outcome, BatchOutcome::Finished);
    EXPECT_EQ(dry.lines, planLines);
    // Progress rises although the steps run from the last file to the first.
    EXPECT_EQ(dry.percents, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(selected, before);
    EXPECT_FALSE(std::filesystem::exists(selected[0] + ".new"));

    // A read-only file is left alone like in any run; the other steps happen as planned.
    chmod(selected[1].c_str(), 0444);
    Recorder real;
    EXPECT_EQ(RunBatch(planner, selected, run, real, texts).outcome, BatchOutcome::Finished);
    // The plan runs backwards, so its lines are those of the third and the first file; the middle
    // one is the read-only file.
    EXPECT_EQ(real.lines, (std::vector<std::string>{planLines[0], planLines[2]}));
    EXPECT_EQ(selected,
              (std::vector<std::string>{before[0] + ".new", before[1], before[2] + ".new"}));
    EXPECT_TRUE(std::filesystem::exists(before[2] + ".new"));
    EXPECT_TRUE(std::filesystem::exists(before[1]));

    // A stop while the plan is made ends the run before any step.
    planner.stopWhilePlanning = true;
    Recorder stopped;
    // The planner returns a full plan in spite of the stop, so all three steps count as not
    // reached and nothing is printed or moved.
    const BatchResult unplanned = RunBatch(planner, selected, run, stopped, texts);
    EXPECT_EQ(unplanned.outcome, BatchOutcome::Stopped);
    EXPECT_EQ(unplanned.notReached, 3u);
    EXPECT_TRUE(stopped.lines.empty());
    EXPECT_TRUE(std::filesystem::exists(before[0] + ".new"));

    // Tools without a plan, and runs with nothing to do, preview nothing.
    EXPECT_TRUE(PlanBatch(tool, selected, run, texts).empty());
    std::vector<std::string> none;
    EXPECT_TRUE(PlanBatch(planner, none, run, texts).empty());
}

TEST(ActionLineTest, EveryPathReadsBackFromItsLine) {
    // The rows cover what could break a line or its reading: tabs and line breaks, backslashes
    // that look like escapes, bytes that are not UTF-8, and control characters. The length 16
    // keeps the zero byte inside the string. The literal before "2J" is split because a hex escape
    // would otherwise take in the 2 as another digit.
    const std::vector<std::pair<std::string, std::string>> steps{
        {"/d/a.txt", "/d/b.txt"},
        {"/d/tab\there", "/d/new\nline"},
        {"/d/back\\slash\\t", "/d/cr\r\n"},
        {"/d/\xff\xfe bytes", "/d/ leading blank"},
        {"/d/\x1b[2Jesc\a", std::string("/d/nul\0 del\x7f us\x1f", 16)},
        {"/d/csi\xc2\x9b"
         "2J \xc2\x80\xc2\x9f",
         "/d/nbsp\xc2\xa0 \xc2"},
        {"", ""},
    };
    for (const auto& [from, to] : steps) {
        const std::string line = ActionLine({{from, 0}, to});
        // A raw tab may stand only between the two paths; one left inside a path would make the
        // split ambiguous.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
        // The cast is needed where char is signed: bytes from 0x80 up would be negative there and
        // be taken for control characters.
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) {
            return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f');
        })) << line;
        EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
        const std::optional<PlannedAction> back = ParseActionLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->item.path, from);
        EXPECT_EQ(back->target, to);
    }
    // No control character reaches a terminal as it is: ESC, BEL, DEL and the rest are
    // written "\xHH".
    EXPECT_EQ(ActionLine({{"a\\b", 0}, "c\td"}), "a\\\\b\tc\\td");
    // Control characters without a letter of their own get two upper-case hex digits: ESC becomes
    // \x1B and BEL \x07.
    EXPECT_EQ(ActionLine({{"\x1b]0;x\a", 0}, "\x7f\x01"}), "\\x1B]0;x\\x07\t\\x7F\\x01");
    // In UTF-8 a C1 control (U+009B is CSI) is written as its two bytes; other characters
    // that begin with the same byte are not. In cp1252 those bytes are characters.
    EXPECT_EQ(ActionLine({{"a\xc2\x9b", 0}, "\xc2\xa0"}), "a\\xC2\\x9B\t\xc2\xa0");
    SetCodePage(CodePage::Cp1252);
    EXPECT_EQ(ActionLine({{"a\xc2\x9b", 0}, "\x9b"}), "a\xc2\x9b\t\x9b");
    // Reading does not depend on the code page: a line written under UTF-8 still gives back its
    // two bytes under cp1252.
    EXPECT_EQ(ParseActionLine("a\\xC2\\x9B\tb")->item.path, "a\xc2\x9b");
    // The setting outlives this test, and the bad lines below and the CSI row of the next test
    // expect UTF-8, so it must be set back here.
    SetCodePage(CodePage::Utf8);
    // Nothing reads back that ActionLine never writes: a hex escape of a character it writes
    // as it is or by its letter, or one cut short.
    for (const char* bad :
         {"no tab here", "a\\x\tb", "a\tb\\", "a\\x41\tb", "a\\x09\tb", "a\tb\\x1", "a\tb\\x1G",
          "a\tb\\xe9", "a\tb\\xC2", "a\tb\\xC2\\x41", "a\tb\\xC2\\xA0", "a\tb\\xC2\\x9"})
        EXPECT_FALSE(ParseActionLine(bad)) << bad;
    // Lower-case hex digits are accepted too, although ActionLine writes them in upper case.
    EXPECT_EQ(ParseActionLine("a\\x1b\tb")->item.path, "a\x1b");
}

TEST(LineShownTest, APlainLineStaysAsItIsOneWithAControlCharacterIsEscapedWhole) {
    // The first row keeps its single backslashes because it has no control character. In the
    // second the ESC causes the whole line to be escaped, so the backslash before "x" is doubled
    // as well and cannot be mistaken for an escape.
    const struct {
        std::string text, shown;
    } rows[] = {
        {"/d/back\\slash and \xc2\xa0 Unicode", "/d/back\\slash and \xc2\xa0 Unicode"},
        {"Removed /d/esc\x1b[2J\\x/.qvtmp-1-abcdef, a temporary file",
         "Removed /d/esc\\x1B[2J\\\\x/.qvtmp-1-abcdef, a temporary file"},
        {"/d/bel\a: reason", "/d/bel\\x07: reason"},
        {"/d/cr\r lf\n tab\t", "/d/cr\\r lf\\n tab\\t"},
        {"/d/csi\xc2\x9b"
         "2J",
         "/d/csi\\xC2\\x9B2J"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LineShown(r.text), r.shown) << r.text;
}

}  // namespace
}  // namespace qv
