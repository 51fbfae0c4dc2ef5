#include "core/Batch.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <unordered_set>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/Percent.h"
#include "core/RunError.h"
#include "core/TextFile.h"

namespace qv {

std::vector<WorkItem> BatchTool::BuildWorkingList(const std::vector<std::string>& selected) const {
    std::vector<WorkItem> list;
    list.reserve(selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& p = selected[i];
        const bool keep = Filter() == ExtensionFilter::AllFiles ||
                          (Filter() == ExtensionFilter::HtmlSet && InHtmlSet(p)) ||
                          (Filter() == ExtensionFilter::Mp3Set && InMp3Set(p));
        if (keep)
            list.push_back({p, i});
    }
    return list;
}

std::string BatchTool::EmptyListMessage(const LanguageTexts& texts) const {
    switch (Filter()) {
        case ExtensionFilter::HtmlSet:
            return texts.noHtml;
        case ExtensionFilter::Mp3Set:
            return texts.noMp3;
        case ExtensionFilter::AllFiles:
            break;
    }
    return texts.noFiles;
}

namespace {

// Moves noted for undo with one sync: enough that the syncs cost little beside the moves.
constexpr std::size_t kMovesNotedAtOnce = 4096;

}  // namespace

std::string ActionLine(const PlannedAction& action) {
    std::string line;
    line.reserve(action.item.path.size() + action.target.size() + 1);
    AppendLineEscaped(line, action.item.path);
    line += '\t';
    AppendLineEscaped(line, action.target);
    return line;
}

std::optional<PlannedAction> ParseActionLine(std::string_view line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> from = ReadLineEscaped(line.substr(0, tab));
    std::optional<std::string> to = ReadLineEscaped(line.substr(tab + 1));
    if (!from || !to)
        return std::nullopt;
    return PlannedAction{{std::move(*from), std::string::npos}, std::move(*to)};
}

std::vector<PlannedAction> PlanBatch(BatchTool& tool, const std::vector<std::string>& selected,
                                     RunControl& run, const LanguageTexts& texts) {
    if (!tool.HasPlan())
        return {};
    const std::vector<WorkItem> work = tool.BuildWorkingList(selected);
    if (work.empty() || !tool.Check(texts).empty())
        return {};
    tool.Prepare();
    return tool.PlanActions(work, run);
}

namespace {

// What the run does with one file of its list.
enum class FileStep {
    PassOver,              // silently: no status line, no progress step, no stop test
    EndRun,                // the run ends here
    LeaveAlone,            // status line and progress step, no change
    LeaveAloneNoProgress,  // status line only
    Work,                  // the tool works on it
};

struct FileDecision {
    FileStep step = FileStep::Work;
    // For a tool that leaves binary files alone: the file's bytes were read into the run's
    // buffer, and this is what the file was when they were.
    bool bytesRead = false;
    std::optional<FileIdentity> read;
};

// Decides what to do with the file of item (or of a planned step) under the tool's rules,
// reading it into bytes when the tool leaves binary files alone.
FileDecision Decide(const WorkItem& item, const PlannedAction* action, const SkipRules& rules,
                    RunWrites& writes, std::string& bytes) {
    // A planned step's file was there when the plan was made, moments ago. A tool that asks
    // nothing else of the file before its work (passes a missing one over, works on read-only
    // and binary ones) learns of its going from the work itself.
    const bool asksNothing = action && rules.missing == MissingFileRule::PassOver &&
                             rules.readOnly == ReadOnlyRule::Process && !rules.leaveBinaryAlone;
    if (asksNothing)
        return {};
    struct stat st {};
    const bool exists = ::stat(item.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    if (!exists) {
        switch (rules.missing) {
            case MissingFileRule::PassOver:
                return {FileStep::PassOver};
            case MissingFileRule::EndRun:
                return {FileStep::EndRun};
            case MissingFileRule::LeaveAlone:
                return {FileStep::LeaveAlone};
            case MissingFileRule::Process:
                return {};
        }
    }
    // A planned step only renames, and never opens the file.
    if (!action) {
        // A pipe, a device or a socket is no file to work on: reading a pipe would wait for
        // ever, and replacing a device node would be worse. It is left alone like a
        // read-only file.
        if (!S_ISREG(st.st_mode))
            return {FileStep::LeaveAlone};
        // A file whose new content still waits is read only once it is in.
        writes.BeforeRead(st);
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        if (rules.readOnly == ReadOnlyRule::LeaveAlone)
            return {FileStep::LeaveAlone};
        if (rules.readOnly == ReadOnlyRule::LeaveAloneNoProgress)
            return {FileStep::LeaveAloneNoProgress};
    }
    if (!rules.leaveBinaryAlone)
        return {};
    // A text tool's file is read here, to see that it is no binary one, and the tool works on
    // the bytes read instead of reading them again.
    FileDecision decision;
    FileIdentity identity;
    switch (ReadTextBytes(item.path, bytes, &identity)) {
        case FileBytes::Binary:
            return {FileStep::LeaveAlone};
        case FileBytes::Text:
            decision.bytesRead = true;
            decision.read = identity;
            break;
        case FileBytes::Unreadable:
            break;  // the tool's own read names the error
    }
    return decision;
}

}  // namespace

BatchResult RunBatch(BatchTool& tool, std::vector<std::string>& selected, RunControl& run,
                     BatchEvents& events, const LanguageTexts& texts, bool dryRun, bool diffs,
                     const UndoPolicy* undo) {
    BatchResult result;
    run.clearStop();
    // Each file's text passes through a few buffers of its size. Kept in the heap (up to
    // 32 MB each) and not given back, the next file reuses them instead of faulting in
    // fresh pages, which costs more than most tools' work on the text.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::vector<WorkItem> work = tool.BuildWorkingList(selected);
    if (work.empty()) {
        return {BatchOutcome::NothingToDo, tool.EmptyListMessage(texts), {}};
    }
    if (std::string failed = tool.Check(texts); !failed.empty()) {
        return {BatchOutcome::NothingToDo, std::move(failed), {}};
    }
    events.RunStarted();
    std::vector<std::string> output;
    std::optional<UndoRecord> record;
    RunWrites writes;
    if (undo && !dryRun && tool.ChangesFiles()) {
        record.emplace(*undo, tool.Id());
        writes.KeepFor(&*record);
    }
    // The files that failed, by their place in the run: a file counted as worked on that
    // fails later, when its new content is put in place, is counted again as failed.
    std::unordered_set<std::size_t> failed;
    const auto takeFailures = [&](std::size_t current) {
        bool currentFailed = false;
        for (WriteFailure& f : writes.TakeFailures()) {
            if (!failed.insert(f.file).second) {
                result.reasons.try_emplace(f.path, std::move(f.reason));
                continue;  // named already
            }
            if (f.file == current)
                currentFailed = true;
            else if (result.workedOn > 0)
                --result.workedOn;  // it was counted as worked on
            if (!f.reason.empty())
                result.reasons[f.path] = std::move(f.reason);
            result.failures.push_back(std::move(f.path));
        }
        return currentFailed;
    };
    const auto flushOutput = [&] {
        for (const auto& line : output)
            events.Output(line);
        output.clear();
    };
    std::string bytes;  // the file in hand as read, kept for the next file's bytes
    // The files the run is to go through, and how many of them it came to.
    std::size_t toDo = work.size(), reached = 0;
    try {
        tool.Prepare();
        // A tool that plans works through its steps, in their order, instead of the list.
        const bool planned = tool.HasPlan();
        const std::vector<PlannedAction> plan =
            planned ? tool.PlanActions(work, run) : std::vector<PlannedAction>{};
        // A stop while the plan was made performs none of it.
        const bool stoppedWhilePlanning = planned && run.stopRequested();
        if (stoppedWhilePlanning)
            result.outcome = BatchOutcome::Stopped;
        const auto n = static_cast<std::int64_t>(stoppedWhilePlanning ? 0
                                                 : planned            ? plan.size()
                                                                      : work.size());
        if (planned && !stoppedWhilePlanning)
            toDo = plan.size();
        // A plan has no step for a file that is gone: the run passes over it as it would
        // without a plan, so the summary counts it as left alone and the progress still
        // counts it, from each step's place in the working list (where the plan keeps the
        // list's order).
        std::vector<std::size_t> place;
        for (std::size_t at = 0; const PlannedAction& a : plan) {
            while (at < work.size() &&
                   (work[at].path != a.item.path || work[at].selectedIndex != a.item.selectedIndex))
                ++at;
            if (at == work.size()) {
                place.clear();
                break;
            }
            place.push_back(at++);
        }
        std::size_t accounted = 0;  // working-list entries before this one are counted
        std::int64_t k = 0;
        for (; k < n; ++k) {
            const auto index = static_cast<std::size_t>(k);
            reached = index + 1;
            if (!place.empty()) {
                result.leftAlone += place[index] - accounted;
                accounted = place[index] + 1;
            }
            const PlannedAction* action = planned ? &plan[index] : nullptr;
            const WorkItem& item = action ? action->item : work[index];
            // A plan's steps are moves: a group of them is noted for undo, durably, before
            // the first of them is made.
            if (planned && !dryRun && tool.ChangesFiles() && index % kMovesNotedAtOnce == 0) {
                for (std::size_t j = index; j < plan.size() && j < index + kMovesNotedAtOnce; ++j) {
                    if (plan[j].target != plan[j].item.path)
                        writes.WillMove(plan[j].item.path, plan[j].target);
                }
                writes.NotesDurable();
            }
            writes.StartFile(index);
            const FileDecision decision = Decide(item, action, tool.Rules(), writes, bytes);
            if (decision.step == FileStep::PassOver) {
                ++result.leftAlone;  // passed over silently, but the summary counts it
                continue;
            }
            if (decision.step == FileStep::EndRun)
                break;
            events.FileStarted(item.path);
            run.pumpNow();
            if (!dryRun && tool.ChangesFiles())
                writes.Visit(item.path);
            if (decision.step == FileStep::Work) {
                const std::size_t failedBefore = result.failures.size();
                FileContext ctx(run, texts, dryRun, output, result.failures, action);
                ctx.writes = &writes;
                ctx.diff = dryRun && diffs;
                if (decision.bytesRead) {
                    ctx.bytes = &bytes;
                    ctx.read = decision.read;
                }
                if (action && dryRun)
                    output.push_back(ActionLine(*action));
                else
                    tool.ProcessFile(item.path, ctx);
                if (ctx.newPath && item.selectedIndex < selected.size())
                    selected[item.selectedIndex] = *ctx.newPath;
                if (result.failures.size() > failedBefore)
                    failed.insert(index);  // named by the tool itself
                for (auto& [path, reason] : ctx.reasons)
                    result.reasons[path] = std::move(reason);
                const bool writeFailed = takeFailures(index);
                if (ctx.leftAlone && !writeFailed)
                    ++result.leftAlone;
                else if (result.failures.size() == failedBefore)
                    ++result.workedOn;
                flushOutput();
            } else {
                ++result.leftAlone;
                if (decision.step == FileStep::LeaveAloneNoProgress)
                    continue;  // neither a progress step nor a stop test for this file
            }
            events.Progress(place.empty()
                                ? ProgressPercent(k, n)
                                : ProgressPercent(static_cast<std::int64_t>(place[index]),
                                                  static_cast<std::int64_t>(work.size())));
            run.pumpNow();
            if (run.stopRequested()) {
                result.outcome = BatchOutcome::Stopped;
                break;
            }
        }
        if (planned && !stoppedWhilePlanning && k == n && work.size() >= plan.size())
            result.leftAlone += place.empty() && !plan.empty() ? work.size() - plan.size()
                                                               : work.size() - accounted;
    } catch (const RunError& e) {
        flushOutput();
        result.outcome = BatchOutcome::Error;
        result.message = e.what();
        if (result.message.empty() || result.message.back() != '.')
            result.message += '.';
    } catch (const std::bad_alloc&) {
        // A file too large for the memory there is ends the run like any other error, with
        // its message, instead of ending the program.
        flushOutput();
        result.outcome = BatchOutcome::Error;
        result.message = kOutOfMemory;
    }
    result.notReached = toDo - reached;
    // Whatever ended the run, the files worked on so far get their new content, durably.
    writes.End();
    takeFailures(std::string::npos);
    result.notices = writes.TakeNotices();
    if (record) {
        result.undoRun = record->End();
        for (std::string& notice : record->TakeNotices())
            result.notices.push_back(std::move(notice));
    }
    tool.Finish();
    events.RunFinished();
    return result;
}

}  // namespace qv
