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

}  // namespace qv
