// How a finished run reads to its user. The windows show the report in a message box,
// quorvane-cli turns it into its exit status and standard error.
#pragma once

#include <string>

#include "core/Batch.h"
#include "core/UndoRun.h"

namespace qv {

// What a finished run has to tell its user.
struct RunReport {
    enum class Kind { Done, Stopped, NothingToDo, Error, SomeFailed };
    Kind kind = Kind::Done;
    // NothingToDo, Error: the message. SomeFailed, and Stopped after some files failed:
    // the failures message, which says how many and names the first ten, one per line.
    std::string message;
};

// The line that names a file that failed: its path, and why when that is known
// ("PATH: reason").
std::string FailureLine(const BatchResult& result, const std::string& path);

RunReport ReportRun(const BatchResult& result, const LanguageTexts& texts);

// The counts of a run that went through its files, or some of them: "Done: 120 files worked
// on, 3 left alone, 1 failed" after a run that finished, "Stopped: 4 worked on, 0 left
// alone, 1 failed, 115 not reached" after one that a stop or an error ended; empty after a
// run that had nothing to do.
std::string CountsLine(const BatchResult& result, const LanguageTexts& texts);

// What the status line says after a run: its counts, after an error preceded by the error's
// message ("Cannot open file /d/a. Stopped: 4 worked on, ..."); empty after a run that had
// nothing to do.
std::string SummaryLine(const BatchResult& result, const LanguageTexts& texts);

// What an undo did, for the status line: "Undone: 12 brought back, 1 left alone".
std::string UndoneLine(const UndoResult& result, const LanguageTexts& texts);
// The files an undo left alone, each with why (the first ten), and its notices; empty when
// there are none.
std::string UndoMessage(const UndoResult& result);

}  // namespace qv
