#include "core/Batch.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <unordered_set>

#include "core/AtomicFile.h"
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

// The characters AppendLineEscaped writes as "\xHH": the control characters a terminal
// would act on, and DEL.
bool WrittenAsHex(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x': {
                const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = high < 0 ? -1 : HexDigit(text[i + 2]);
                const char c = static_cast<char>(high * 16 + low);
                if (low < 0 || !WrittenAsHex(c))
                    return std::nullopt;
                out += c;
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

void AppendLineEscaped(std::string& out, std::string_view text) {
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != '\x7f';
    };
    if (std::all_of(text.begin(), text.end(), plain)) {
        out += text;  // the usual text, with nothing to escape
        return;
    }
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (WrittenAsHex(c)) {
                    constexpr char kHex[] = "0123456789ABCDEF";
                    const auto byte = static_cast<unsigned char>(c);
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 15];
                } else {
                    out += c;
                }
        }
    }
}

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
    std::optional<std::string> from = Unescaped(line.substr(0, tab));
    std::optional<std::string> to = Unescaped(line.substr(tab + 1));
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

BatchResult RunBatch(BatchTool& tool, std::vector<std::string>& selected, RunControl& run,
                     BatchEvents& events, const LanguageTexts& texts, bool dryRun) {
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
    CommitGroup commits;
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
        for (std::int64_t k = 0; k < n; ++k) {
            reached = static_cast<std::size_t>(k) + 1;
            const PlannedAction* action = planned ? &plan[static_cast<std::size_t>(k)] : nullptr;
            const WorkItem& item = action ? action->item : work[static_cast<std::size_t>(k)];
            const SkipRules rules = tool.Rules();
            // A planned step's file was there when the plan was made, moments ago. A tool
            // that asks nothing else of the file before its work (passes a missing one over,
            // works on read-only and binary ones) learns of its going from the work itself.
            const bool asksNothing = action && rules.missing == MissingFileRule::PassOver &&
                                     rules.readOnly == ReadOnlyRule::Process &&
                                     !rules.leaveBinaryAlone;
            struct stat st {};
            const bool exists =
                asksNothing || (::stat(item.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode));
            // A pipe, a device or a socket is no file to work on: reading a pipe would wait
            // for ever, and replacing a device node would be worse. It is left alone like a
            // read-only file. (A planned step only renames, and never opens the file.)
            const bool special = exists && !action && !S_ISREG(st.st_mode);
            // A file whose new content still waits in the group is read only once it is in.
            if (exists && !action && commits.Holds(st.st_dev, st.st_ino))
                commits.Flush();
            if (!exists && rules.missing == MissingFileRule::PassOver) {
                ++result.leftAlone;  // passed over silently, but the summary counts it
                continue;
            }
            if (!exists && rules.missing == MissingFileRule::EndRun)
                break;
            const bool workMissing = rules.missing == MissingFileRule::Process;
            events.FileStarted(item.path);
            run.pumpNow();
            // Only a tool that leaves read-only files alone needs to know.
            const bool readOnly = exists && !special && rules.readOnly != ReadOnlyRule::Process &&
                                  (st.st_mode & S_IWUSR) == 0;
            bool leaveAlone = (!exists && !workMissing) || special ||
                              (readOnly && rules.readOnly != ReadOnlyRule::Process);
            // A text tool's file is read here, to see that it is no binary one, and the tool
            // works on the bytes read instead of reading them again.
            FileBytes read = FileBytes::Unreadable;
            if (!leaveAlone && exists && rules.leaveBinaryAlone) {
                read = ReadTextBytes(item.path, bytes);
                leaveAlone = read == FileBytes::Binary;
            }
            if (leaveAlone)
                ++result.leftAlone;
            if (!leaveAlone) {
                const std::size_t failedBefore = result.failures.size();
                FileContext ctx{run,    selected, item.selectedIndex, texts,
                                dryRun, output,   result.failures,    action};
                ctx.commits = &commits;
                if (read == FileBytes::Text)
                    ctx.bytes = &bytes;
                if (action && dryRun)
                    output.push_back(ActionLine(*action));
                else
                    tool.ProcessFile(item.path, ctx);
                if (ctx.leftAlone)
                    ++result.leftAlone;
                else if (result.failures.size() == failedBefore)
                    ++result.workedOn;
                for (const auto& line : output)
                    events.Output(line);
                output.clear();
            } else if (readOnly && rules.readOnly == ReadOnlyRule::LeaveAloneNoProgress) {
                continue;  // neither a progress step nor a stop test for this file
            }
            events.Progress(ProgressPercent(k, n));
            run.pumpNow();
            if (run.stopRequested()) {
                result.outcome = BatchOutcome::Stopped;
                break;
            }
        }
    } catch (const RunError& e) {
        for (const auto& line : output)
            events.Output(line);
        result.outcome = BatchOutcome::Error;
        result.message = e.what();
        if (result.message.empty() || result.message.back() != '.')
            result.message += '.';
    } catch (const std::bad_alloc&) {
        // A file too large for the memory there is ends the run like any other error, with
        // its message, instead of ending the program.
        for (const auto& line : output)
            events.Output(line);
        result.outcome = BatchOutcome::Error;
        result.message = kOutOfMemory;
    }
    result.notReached = toDo - reached;
    // Whatever ended the run, the files worked on so far get their new content.
    commits.Flush();
    if (std::vector<std::string> late = commits.TakeFailures(); !late.empty()) {
        std::unordered_set<std::string> named(result.failures.begin(), result.failures.end());
        for (std::string& path : late) {
            if (!named.insert(path).second)
                continue;
            result.failures.push_back(std::move(path));
            if (result.workedOn > 0)
                --result.workedOn;
        }
    }
    tool.Finish();
    events.RunFinished();
    return result;
}

}  // namespace qv
