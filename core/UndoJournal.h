// The undo journal's format and the kept runs' folders, shared by the record a run's writer
// fills (core/Undo.h) and the undo run that reads it (core/UndoRun.h). Internal to them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"

namespace qv {
struct KeptRun;
struct UndoPolicy;
}  // namespace qv

namespace qv::journal {

constexpr const char* kChangedSince = "changed since the run; left as it is";
constexpr const char* kGoneSince = "gone since the run; left as it is";
constexpr const char* kKeptChanged =
    "what was kept of it is not what the run kept (changed or replaced); left as it is";

// A file as the journal identifies it.
struct FileId {
    struct stat st {};
    bool hasFsid = false;  // journals of earlier versions name the device only
    std::uint64_t fsid = 0;
};

std::string ErrorText(int error);
std::optional<FileId> ParseId(std::string_view text);
// Whether now (on the file system that fdOnFs is open on) is on the file system recorded.
bool SameFileSystem(const FileId& recorded, const struct stat& now, int fdOnFs);
// Whether now is the file recorded, as the run left it.
bool LeftAsIs(const FileId& recorded, const struct stat& now, int fdOnFs);
// The tab-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line);
// The folder and the name of an absolute path.
std::pair<std::string, std::string> SplitPath(const std::string& path);
// Reads what is left of the open file; nothing on an error.
std::optional<std::string> ReadAll(int fd);
bool ValidRunName(std::string_view name);
// Whether the open folder or file is the user's own and nobody else may use it.
bool OnlyMine(int fd);
// The folder that keeps a run's files on another file system, checked as the user's own.
UniqueFd OpenBesideStore(const std::string& path, const std::string& run, UniqueFd* mine);

// One change as its journal tells it.
// Its fields and its "done" identity stay in the journal's text, read when the entry is
// undone: a run of 100,000 changes is held in little more than its journal's bytes.
struct JournalEntry {
    std::size_t number = 0;
    std::string kind;        // replace, copy, new, gone, gonecopy, patch, rename, move
    std::string_view raw;    // its fields, escaped and tab-separated
    std::string_view after;  // a patch's file once changed, a rename's file once moved
    bool done = false;
    bool dropped = false;
};
// The fields of an entry (its path first).
std::vector<std::string> EntryFields(const JournalEntry& entry);
// What the entry's file became, when the journal says.
std::optional<FileId> EntryAfter(const JournalEntry& entry);

struct Journal {
    std::shared_ptr<const std::string> text;  // what the entries' views point into
    std::string tool;
    std::time_t time = 0;
    std::vector<JournalEntry> entries;
    std::vector<std::string> stores;  // its folders on other file systems
    std::string undoneBy;
    std::uint64_t bytes = 0;
};

// Reads a run's journal text; a line cut short by a kill is passed over.
std::optional<Journal> ParseJournal(std::string text);
// What the kept run name in its open folder is: from its index, else from its journal.
std::optional<KeptRun> RunFacts(int runFolder, const std::string& name);
void WriteIndex(int runFolder, const KeptRun& run);
UniqueFd OpenRoot(const UndoPolicy& policy);

// A kept run, held: its folder and its journal, locked by this process alone.
struct HeldRun {
    UniqueFd folder;
    UniqueFd journal;
    bool busy = false;  // another process holds it
};

// Takes the run name in root for this process alone: false (busy set) when another process
// holds it, or when it is not there (any more) under that name.
bool Hold(int root, const std::string& name, HeldRun& run);
// Forgets the held run name in root.
void ForgetHeld(int root, const std::string& name, HeldRun& run);

}  // namespace qv::journal
