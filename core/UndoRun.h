// The undo of a kept run: a run of its own that brings back, last change first, what the run
// changed, only where a file is still what the run left (core/Undo.h keeps the runs).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Undo.h"

namespace qv {
class BatchEvents;
class RunControl;
}  // namespace qv

namespace qv {

struct UndoResult {
    bool found = false;
    // Another process holds the run: it is being undone, or still being made.
    bool busy = false;
    std::string undoneBy;  // the run was undone already, by this run
    std::size_t restored = 0;
    // Files left alone (changed since the run, say), each with its reason.
    std::vector<std::pair<std::string, std::string>> leftAlone;
    std::vector<std::string> notices;
    std::string undoRun;  // the undo's own kept run, which brings back what it replaced
    // A stop ended it before its last change: the run is not undone yet, and the next undo
    // finishes it.
    bool stopped = false;
};

// Brings back what the kept run name changed, last change first. The undo is a run of its
// own, kept like any other, so it can be undone in its turn; the run is marked as undone.
// A run whose files are all as they were before it (it ended before its changes) is
// forgotten. A run undone already, or held by another process, is left as it is. As every
// run, it shows the change in hand and its progress through events and stops when run asks.
UndoResult UndoKeptRun(const UndoPolicy& policy, const std::string& name, RunControl* run = nullptr,
                       BatchEvents* events = nullptr);

// The run a plain undo takes: the run whose undo was ended early (killed) when there is one,
// so that undo finishes it, else the newest run not undone; empty when there is none.
std::string RunToUndo(const std::vector<KeptRun>& runs);

}  // namespace qv
