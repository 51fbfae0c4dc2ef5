// The reading of a finished run that the windows and quorvane-cli share.
#include "core/BatchReport.h"

#include <algorithm>

namespace qv {

std::string FailureLine(const BatchResult& result, const std::string& path) {
    // The lookup goes through find because operator[] is not available on a const map; a path with
    // no recorded reason comes back as the path alone.
    const auto reason = result.reasons.find(path);
    return reason == result.reasons.end() ? path : path + ": " + reason->second;
}

namespace {

// A message box has room for a few names; the count tells how many more there are.
constexpr std::size_t kNamedFailures = 10;

std::string FailuresMessage(const BatchResult& result, const LanguageTexts& texts) {
    const std::vector<std::string>& failures = result.failures;
    std::string message = texts.notChanged;
    // Only the first "%d" takes the count. A language text without one is kept as it stands, and
    // the names still follow it.
    if (const std::size_t at = message.find("%d"); at != std::string::npos)
        message.replace(at, 2, std::to_string(failures.size()));
    // Twelve failures give ten names and then "..."; exactly ten give all the names and no dots.
    const std::size_t named = std::min(failures.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i)
        message += '\n' + FailureLine(result, failures[i]);
    if (failures.size() > named)
        message += "\n...";
    return message;
}

}  // namespace

std::string CountsLine(const BatchResult& result, const LanguageTexts& texts) {
    if (result.outcome == BatchOutcome::NothingToDo)
        return {};
    const bool finished = result.outcome == BatchOutcome::Finished;
    std::string line = finished ? texts.summary : texts.stopped;
    // The order of this list is fixed: each count takes the leftmost "%d" still in the text. A
    // text with three places, as the summary has by default, uses the first three counts and the
    // loop ends before notReached. The digits put in hold no "%d", so searching again from the
    // start is enough.
    for (const std::size_t count :
         {result.workedOn, result.leftAlone, result.failures.size(), result.notReached}) {
        const std::size_t at = line.find("%d");
        if (at == std::string::npos)
            break;
        line.replace(at, 2, std::to_string(count));
    }
    return line;
}

std::string SummaryLine(const BatchResult& result, const LanguageTexts& texts) {
    std::string line = CountsLine(result, texts);
    // The message and a blank go in front of the counts, so it has to bring its own full stop.
    if (result.outcome == BatchOutcome::Error)
        line.insert(0, result.message + ' ');
    return line;
}

RunReport ReportRun(const BatchResult& result, const LanguageTexts& texts) {
    using Kind = RunReport::Kind;
    // Finished is the outcome that leaves the switch, since its kind still depends on whether any
    // file failed.
    switch (result.outcome) {
        case BatchOutcome::NothingToDo:
            return {Kind::NothingToDo, result.message};
        case BatchOutcome::Error:
            return {Kind::Error, result.message};
        case BatchOutcome::Stopped:
            // A stop does not hide the files that failed before it.
            return {Kind::Stopped,
                    result.failures.empty() ? std::string() : FailuresMessage(result, texts)};
        case BatchOutcome::Finished:
            break;
    }
    if (result.failures.empty())
        return {Kind::Done, {}};
    return {Kind::SomeFailed, FailuresMessage(result, texts)};
}

std::string UndoneLine(const UndoResult& result, const LanguageTexts& texts) {
    std::string line = texts.undone;
    // Filled as in CountsLine: restored goes to the first "%d", the number left alone to the
    // second.
    for (const std::size_t count : {result.restored, result.leftAlone.size()}) {
        const std::size_t at = line.find("%d");
        if (at == std::string::npos)
            break;
        line.replace(at, 2, std::to_string(count));
    }
    return line;
}

std::string UndoMessage(const UndoResult& result) {
    std::string message;
    const std::size_t named = std::min(result.leftAlone.size(), kNamedFailures);
    for (std::size_t i = 0; i < named; ++i) {
        const auto& [path, reason] = result.leftAlone[i];
        message += (message.empty() ? "" : "\n") + path + ": " + reason;
    }
    // The dots come before the notices, which are not cut to ten. A break is added only to a
    // message that already has text, so notices alone do not start with an empty line.
    if (result.leftAlone.size() > named)
        message += "\n...";
    for (const std::string& notice : result.notices)
        message += (message.empty() ? "" : "\n") + notice;
    return message;
}

}  // namespace qv
