// What a run changed can be brought back. A run's writer (core/RunWrites.h) keeps, in the
// run's undo folder, every file it replaces or takes away, and notes in the run's journal
// each change it makes: the path, what was kept, and what the changed file is to become. An
// undo is a run of its own that puts the kept files back, only where a file is still what the
// run left, so nothing a user changed since is ever overwritten; it keeps what it replaces in
// its turn, so an undone run can be undone.
//
// - Where. The undo folder is $XDG_DATA_HOME/quorvane/undo (~/.local/share, the passwd
//   entry's home without HOME) only when it, and every folder on its way, is out of other
//   users' reach (core/SafeFolders.h); otherwise runs keep nothing and say so. A file on
//   another file system is kept at the top of its own, in ".quorvane-undo-UID/RUN", a folder
//   of the user's own that nobody else may read or write, opened without following links and
//   checked again (owner, mode, and each kept file against the journal) before an undo uses
//   it.
// - Keeping costs a link, not a copy: a replaced file's old inode is linked into the undo
//   folder. Where no link can be made, the old content is copied; where even that fails, the
//   file is changed without undo and a notice says so.
// - Journal. RUN/journal holds one line per change, paths escaped, absolute and free of
//   symbolic links (a run over a link notes the file it leads to). Each line is the intent:
//   it is written, and made durable with the others of its group, before the change it
//   notes, and an undo recognises the file on either side of the change, so a kill or a power
//   cut at any moment leaves a run that undo brings back whole. A line cut by a kill is passed
//   over. A run's folder is made under a hidden name and gets its name, unique among every
//   process's runs, only once its journal is locked; a run in progress, or being undone, holds
//   that lock, and one undo of a run at a time is allowed.
// - Keeping and forgetting. Runs are kept KeepDays days, within KeepBytes of kept contents;
//   beyond KeepRuns runs, those older than a day go too. Older runs are forgotten when a run
//   changes its first file, and during it when that makes room for what it keeps; a run
//   killed on its way, before a run reads a file. A run that changes nothing keeps nothing
//   and forgets nothing.
// - Identity. A file is what a run left when its inode, size, modification time, mode and
//   owner are as they were right after the change, on the same file system: the same device,
//   or, as a remount may number it anew, the same file system UUID where it has one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class IniFile;

// Where kept runs live and how many are kept.
struct UndoPolicy {
    std::filesystem::path root;  // the undo folder under the user's data folder
    // Runs are kept by age and space: KeepDays days, within KeepBytes, oldest forgotten
    // first; beyond keepRuns, runs older than a day are forgotten too.
    int keepDays = 14;
    std::size_t keepRuns = 1000;
    std::uint64_t keepBytes = std::uint64_t{2} << 30;
    // Whether a file on another file system than root is kept at the top of its own file
    // system; off, its old content is copied into root.
    bool beside = true;

    // $XDG_DATA_HOME/quorvane/undo (~/.local/share when unset), where that is out of other
    // users' reach; empty (nothing is kept) when no such folder is.
    static std::filesystem::path DefaultRoot();
    // The default root with the limits of the settings' [Undo] section (KeepDays, KeepRuns,
    // KeepMB).
    static UndoPolicy FromSettings(const IniFile& settings);
    static constexpr const char* kSection = "Undo";
};

// Bytes written where a file stands: at offset, or, with a negative offset, the file cut to
// its length -offset - 1.
struct PatchPiece {
    std::int64_t offset = 0;
    std::string bytes;
    static PatchPiece CutTo(std::int64_t length) { return {-length - 1, {}}; }
};

// A new content made around a part of the old file left as it is (an MP3's audio between
// its tags): the old bytes before and after that part, and where the part lies in the new
// content.
struct KeptAround {
    std::string before, after;
    std::int64_t partAt = 0;
    std::int64_t partLength = 0;
};

// The journal of one run being made, fed by the run's writer. Nothing is made on disk until
// the first change.
class UndoRecord {
  public:
    UndoRecord(UndoPolicy policy, std::string tool);
    // Ends the record (End) if the run did not.
    ~UndoRecord();
    UndoRecord(const UndoRecord&) = delete;
    UndoRecord& operator=(const UndoRecord&) = delete;

    // A change recorded, by its number in the journal; 0 when it could not be recorded (the
    // change then goes on without undo, and a notice says so).
    using Entry = std::size_t;

    // Makes the run's folder and journal now, so that what follows is not held up by it;
    // false when the run cannot be undone (a notice says why).
    bool Prepare();

    // The file at leaf in folder (path for the journal), now old, is about to be replaced by
    // the new content made: old is linked (or copied) into the undo folder. A link changes
    // the file's change time: linked receives the file as it is then.
    Entry Replacing(const std::string& path, int folder, const std::string& leaf,
                    const struct stat& old, const struct stat& made, struct stat* linked = nullptr);
    // The same for a new content made around a part of old: only the bytes around it are
    // kept (durable with the next durable Write).
    Entry Rebuilding(const std::string& path, const struct stat& old, const struct stat& made,
                     const KeptAround& around);
    // A new file is about to get the name path (nothing was there).
    Entry Creating(const std::string& path, const struct stat& made);
    // The file at leaf in folder (path for the journal) is taken away: it is moved into the
    // undo folder (copied there and then removed on another file system), once the note of
    // it, and the notes recorded before it, are durable. first, when given, is done between
    // the note and the move; when it fails, the file stays. False when it was not taken away.
    bool Removing(const std::string& path, int folder, const std::string& leaf,
                  const struct stat& old, std::string* error,
                  const std::function<bool()>& first = {});
    // The file at path, open as fd, is about to get pieces written where it stands, which
    // make it newSize bytes long: the bytes they cover and the pieces themselves are kept, so
    // an undo can bring back the file from either side of the writes, or from between them.
    // They are durable, with the note, once a durable Write returns: the writes wait for
    // that. Done then tells what the file became.
    Entry Patching(const std::string& path, int fd, const struct stat& old,
                   const std::vector<PatchPiece>& pieces, std::int64_t newSize);
    void Done(Entry entry, const struct stat& after);
    // The change of entry did not take effect after all: what it kept is let go.
    void Dropped(Entry entry);
    // The file system device is full: what the run kept there is let go, to give its room
    // back, and nothing more is kept there (a notice says which changes cannot be undone).
    // False when nothing was kept there.
    bool LetGo(dev_t device);
    // The file st at from is to be moved to the free name to: noted before the move (made
    // durable by the next durable Write), and MoveDone after it.
    Entry WillMove(const std::string& from, const std::string& to, const struct stat& st);
    // st: the file once moved, when it may differ from the one noted.
    void MoveDone(Entry entry, const struct stat* st);

    // Writes what was recorded to the journal; with durable, also flushes it to disk unless
    // the journal lives on one of the file systems in synced (which the caller syncs).
    void Write(bool durable, const std::vector<dev_t>& synced = {});
    // The device the journal is on (0 before the first change).
    dev_t JournalDevice() const;

    // The end of the run: what is recorded is written and flushed; an empty record leaves
    // nothing. Returns the run's name when it keeps something.
    std::string End();
    std::vector<std::string> TakeNotices();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A run kept for undo.
struct KeptRun {
    std::string name;  // its folder's name: the time it started and a number
    std::time_t time = 0;
    std::string tool;       // the tool's id, or "undo NAME" for an undo
    std::size_t files = 0;  // the changes it can bring back
    std::uint64_t bytes = 0;
    std::string undoneBy;  // the undo run that brought it back, if any
    bool ended = false;    // it ended (a run killed on its way has not)
};

// A space as people read it: "512 B", "12.0 KB", "3.4 MB", "2.00 GB".
std::string SpaceText(std::uint64_t bytes);
// A run's time in the local time zone: "2026-12-16 01:53:18".
std::string RunTimeText(std::time_t time);

// The kept runs, newest first.
std::vector<KeptRun> KeptRuns(const UndoPolicy& policy);
// The folders of the files the kept run name changed (both folders of a rename), sorted,
// each once; empty when there is no such run. Read from the run's journal, and noted at the
// end of its index for the next time.
std::vector<std::string> RunFolders(const UndoPolicy& policy, const std::string& name);
// Whether one of folders is folder or lies under it (absolute paths; a slash at the end of
// folder does not count).
bool ChangedUnder(const std::vector<std::string>& folders, std::string_view folder);
// Forgets a kept run (with its folders on other file systems); false when there is none.
bool ForgetRun(const UndoPolicy& policy, const std::string& name);

}  // namespace qv
