// The batch run every tool shares: working list, skip rules, progress, stop and errors.
// The windows and quorvane-cli both drive a BatchTool through RunBatch.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/LineEscape.h"
#include "core/RunControl.h"
#include "core/RunWrites.h"

namespace qv {

class IniFile;

// Which of the selected files a tool works on.
enum class ExtensionFilter { AllFiles, HtmlSet, Mp3Set };

// What happens to a path whose file no longer exists.
enum class MissingFileRule {
    PassOver,    // at once: no status line, no progress step, no stop test
    LeaveAlone,  // like a read-only file
    EndRun,      // the run ends there
    Process,     // worked on like any other: the tool reports it (a read error ends the run)
};

// What happens to a read-only file (the owner's write bit clear).
enum class ReadOnlyRule {
    LeaveAlone,            // status line and progress step, no change
    LeaveAloneNoProgress,  // status line only: no progress step and no stop test
    Process,               // worked on like any other
};

struct SkipRules {
    MissingFileRule missing = MissingFileRule::PassOver;
    ReadOnlyRule readOnly = ReadOnlyRule::LeaveAlone;
    // Files holding a zero byte are binary: text tools leave them alone like read-only ones.
    bool leaveBinaryAlone = false;
};

// One entry of the working list and where it came from in the selected-file list.
struct WorkItem {
    std::string path;
    std::size_t selectedIndex;  // npos for entries that are not in the selected list
};

// One step of a tool whose preview is its plan: the file, and the path it is to become
// (the renamer's new name, say).
struct PlannedAction {
    WorkItem item;
    std::string target;
};

// What a tool is given for its work on one file, besides the path.
struct FileGiven {
    RunControl& run;
    const LanguageTexts& texts;
    bool dryRun = false;
    // The planned step for this file, for a tool that plans (null for the others).
    const PlannedAction* action = nullptr;
    // The only way the tool changes the file (see core/RunWrites.h). Null outside a run: a
    // change is then made at once.
    RunWrites* writes = nullptr;
    // The file's bytes, when the run read them already (for a tool that leaves binary files
    // alone): LoadText and SaveInPlace use them instead of reading the file again.
    const std::string* bytes = nullptr;
    // What the file was when it was read (by the run, or by LoadText): a file changed since
    // is not replaced.
    std::optional<FileIdentity> read;
    // A dry run shows each change of a file's text as a unified diff instead of naming the
    // file (see core/Converted.h).
    bool diff = false;
};

// What a tool reports of its work on one file.
struct FileReport {
    // Lines for the command line's standard output (paths written, old and new names).
    std::vector<std::string>& output;
    // Files whose change did not take effect (counted and named at the end).
    std::vector<std::string>& failures;
    // Set by a tool that found it must not touch the file after all (a symbolic link it
    // would have to rename, say): the file counts as left alone.
    bool leftAlone = false;
    // The file's new path, for a tool that gave it one, so a later run finds the file.
    std::optional<std::string> newPath;
    // Why the files named in failures by Fail failed.
    std::vector<std::pair<std::string, std::string>> reasons;

    void ReplaceSelected(const std::string& path) { newPath = path; }
    // Names path among the failures, and why.
    void Fail(const std::string& path, std::string reason) {
        failures.push_back(path);
        reasons.emplace_back(path, std::move(reason));
    }
};

struct FileContext : FileGiven, FileReport {
    FileContext(RunControl& run, const LanguageTexts& texts, bool dryRun,
                std::vector<std::string>& output, std::vector<std::string>& failures,
                const PlannedAction* action = nullptr)
        : FileGiven{run, texts, dryRun, action, nullptr, nullptr, std::nullopt},
          FileReport{output, failures, false, std::nullopt, {}} {}
};

class BatchTool {
  public:
    virtual ~BatchTool() = default;

    // The tool's id: its settings section and its language section.
    virtual const char* Id() const = 0;
    virtual ExtensionFilter Filter() const { return ExtensionFilter::AllFiles; }
    // The working list from the selected files; the default filters by Filter().
    virtual std::vector<WorkItem> BuildWorkingList(const std::vector<std::string>& selected) const;
    // The message shown when the working list is empty.
    virtual std::string EmptyListMessage(const LanguageTexts& texts) const;
    // Checks before the run; a non-empty result is the message of a failed check.
    virtual std::string Check(const LanguageTexts& texts) const { return {}; }
    // Whether the tool may change the files it works on (a tool that only reads them, such
    // as a report, says no).
    virtual bool ChangesFiles() const { return true; }
    // The skip rules for the next file (read for each file, as options may change).
    virtual SkipRules Rules() const = 0;
    // Preparation for the whole run.
    virtual void Prepare() {}
    // The end of a run that started, however it ended: a tool that deferred work for the
    // whole run (such as making what it wrote durable in one go) does it here.
    virtual void Finish() {}
    // The work on one file. Errors are thrown as RunError and end the run.
    virtual void ProcessFile(const std::string& path, FileContext& ctx) = 0;

    // A tool whose preview is its plan works in two steps: PlanActions lists what the run
    // is to do to the files of the working list, with the options as they are now (after
    // Prepare); the run then performs exactly that list, one ProcessFile per step with
    // ctx.action set, and a dry run prints it instead. Planning may read the files but
    // changes nothing.
    virtual bool HasPlan() const { return false; }
    virtual std::vector<PlannedAction> PlanActions(const std::vector<WorkItem>& work,
                                                   RunControl& run) {
        return {};
    }

    virtual void LoadOptions(const IniFile& settings) = 0;
    virtual void SaveOptions(IniFile& settings) const = 0;
};

// How the front end learns what the run does.
class BatchEvents {
  public:
    virtual ~BatchEvents() = default;
    virtual void RunStarted() {}
    // The file in hand: the status line shows the processing text and the path.
    virtual void FileStarted(const std::string& path) {}
    virtual void Progress(int percent) {}
    virtual void Output(const std::string& line) {}
    virtual void RunFinished() {}
};

enum class BatchOutcome {
    Finished,     // every file was handled (some may have failed, see failures)
    Stopped,      // a stop ended the run
    NothingToDo,  // empty working list or a failed check: message says which
    Error,        // a RunError ended the run: message is its text
};

// The message of a run that ran out of memory.
inline constexpr const char* kOutOfMemory = "Out of memory.";

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::Finished;
    std::string message;
    std::vector<std::string> failures;
    // Files the tool worked on (without failing), and files left alone: read-only, binary
    // or gone (passed over ones too).
    std::size_t workedOn = 0;
    std::size_t leftAlone = 0;
    // Files of the working list (of the plan, for a tool that plans) that a stop or an
    // error left before the run came to them.
    std::size_t notReached = 0;
    // What the run's writer did besides (leftovers of an ended run that it removed).
    std::vector<std::string> notices;
    // Why files failed, where that is known: the system's error text or the program's own.
    std::map<std::string, std::string> reasons;
    // The kept run that undoes this one (core/Undo.h); empty when it keeps nothing.
    std::string undoRun;
};

// The line that names a planned step: the file, a tab, what it becomes. A dry run prints
// it for each step. The paths are written by AppendLineEscaped, so every line reads back
// (ParseActionLine) whatever the names hold.
std::string ActionLine(const PlannedAction& action);

// The step an ActionLine names (its entry not in any selected list); nothing when the
// line has no tab or an escape that ActionLine never writes.
std::optional<PlannedAction> ParseActionLine(std::string_view line);

// The steps a run would now perform on the selected files, for a preview: empty for a tool
// without a plan, an empty working list or a failed check.
std::vector<PlannedAction> PlanBatch(BatchTool& tool, const std::vector<std::string>& selected,
                                     RunControl& run, const LanguageTexts& texts);

// Runs the tool over the selected files. The stop flag of run is cleared first; a stop
// requested while a file is in hand takes effect after it. A dry run with diffs gives, as its
// output, the unified diff of each file whose text would change. With undo, what the run
// changes can be undone afterwards (kept as that policy says).
BatchResult RunBatch(BatchTool& tool, std::vector<std::string>& selected, RunControl& run,
                     BatchEvents& events, const LanguageTexts& texts, bool dryRun = false,
                     bool diffs = false, const UndoPolicy* undo = nullptr);

}  // namespace qv
