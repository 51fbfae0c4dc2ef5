// How a finished run reads to its user. The windows show the report in a message box,
// quorvane-cli turns it into its exit status and standard error.
#pragma once

#include <string>

#include "core/Batch.h"

namespace qv {

// What a finished run has to tell its user.
struct RunReport {
    enum class Kind { Done, Stopped, NothingToDo, Error, SomeFailed };
    Kind kind = Kind::Done;
    // NothingToDo, Error: the message. SomeFailed, and Stopped after some files failed:
    // the failures message, which says how many and names the first ten, one per line.
    std::string message;
};

RunReport ReportRun(const BatchResult& result, const LanguageTexts& texts);

// "Done: 120 files worked on, 3 left alone, 1 failed" after a run that went through its
// files (finished or stopped); empty after a run that had nothing to do or an error.
std::string SummaryLine(const BatchResult& result, const LanguageTexts& texts);

}  // namespace qv
