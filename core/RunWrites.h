// The one way a run changes files. Every tool's change to a file goes through the run's
// RunWrites: a file replaced whole, a file written where it stands (a tag area), a file moved
// to a new name. The contract, stated once:
//
// - Identity. A tool records what a file was when it read it (FileIdentity: device, inode,
//   size, owner, mode, modification and change times). A file that differs from that when its
//   change is made (another program appended a line, changed its mode or an extended
//   attribute, deleted it, or put something else under its name) is not changed: it keeps what
//   that program left and is named as a failure ("changed by another program since it was
//   read; left as it is"). A path that is not a regular file is never replaced or written.
// - One step per file. A file's change is made once, when the tool has finished with the file:
//   a replacement brings every change at once; a write where the file stands (a tag area, a
//   record at its end) is at most two writes and a cut issued back to back at that moment.
//   The kernel lets a kill end a write only between pages, so a tag area is written in place
//   only when its changed bytes lie within one page; a kill in the few microseconds between
//   two such writes (or within a record that spans a page) is the one moment that could leave
//   them apart. Kept for undo, the writes wait until their note and the bytes they overwrite
//   are durable, so undo brings such a file back.
// - Replacement. The new content is written beside the target (core/AtomicFile.h), takes the
//   target's owner, mode and extended attributes, and waits, unnamed, in a group of up to
//   kMaxFiles files or kMaxBytes bytes. The group's flush makes the new contents durable (one
//   sync per file system) and only then renames each over its target. Where the file system
//   cannot make unnamed files, each file is flushed and renamed on its own, so at most one
//   named temporary exists at any moment.
// - Kill. A killed run leaves each file old or new, never torn or mixed. It may leave at most
//   one hidden temporary (".qvtmp-PID-…", a whole copy of a new content); the next run that
//   may change files in that folder removes such leftovers of processes that no longer exist
//   and says so (TakeNotices).
// - Crash or power cut. A replaced file is old or new. Once End has returned, every change of
//   the run is durable: the file systems that received them are synced. Where a file system
//   does not honour a sync of its own (FUSE: sshfs, ntfs-3g, ...), each new content, each
//   file written where it stands and the undo notes are flushed on their own instead.
// - Reading. Before a tool reads a file whose new content still waits, BeforeRead puts it in
//   place, so nothing is read from, or written over, a content being replaced.
// - Full disk, descriptors. A write that finds the disk (or quota) full, or a temporary that
//   cannot be opened for want of descriptors, while files wait, puts the waiting files in
//   place (their old contents then free their room), and is tried once more. The soft limit
//   of open files is raised to the hard one when the first writer is made.
// - Undo. With an undo record (KeepFor), every file replaced or taken away is kept and every
//   change noted, before it is made (core/Undo.h); a group's notes are durable before its
//   renames, a move's before it is made, and a write where the file stands has its note and
//   the bytes it overwrites durable before its first write. The journal names the file a
//   symbolic link leads to, by a path without links.
// - Failures. A change that did not take effect is named, with its reason, in Failures; the
//   file is as it was. Errors that end the run (a temporary that cannot be made, a write
//   error) are returned to the tool, which ends the run with them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Undo.h"

namespace qv {

// What a file was when it was read.
struct FileIdentity {
    struct stat st {};

    static FileIdentity Of(const struct stat& st) { return {st}; }
    // The identity of the file at path now (links followed); nothing when there is none.
    static std::optional<FileIdentity> At(const std::string& path);
    // Whether now is the same file, unchanged: inode, size, owner, mode and both times.
    bool Matches(const struct stat& now) const;
};

// A change that did not take effect, and why.
struct WriteFailure {
    std::string path;
    std::string reason;
    std::size_t file = 0;  // the run's file it belongs to (StartFile)
};

// The reasons the writer names.
inline constexpr const char* kChangedMeanwhile =
    "changed by another program since it was read; left as it is";
inline constexpr const char* kNotRegular = "not a regular file; left as it is";

class RunWrites {
  public:
    static constexpr std::size_t kMaxFiles = 128;
    static constexpr std::uint64_t kMaxBytes = 64u << 20;

    RunWrites();
    // What still waits is dropped: a run calls End.
    ~RunWrites();
    RunWrites(const RunWrites&) = delete;
    RunWrites& operator=(const RunWrites&) = delete;

    enum class Status {
        Ok,            // done, or waiting for the flush, which names it if it fails then
        Failed,        // not done, named in Failures; the file is as it was
        CannotCreate,  // no new file could be made beside the target: the run should end
        WriteFailed,   // writing the new content failed: the run should end
    };

    // Writes the new content of a file into fd; false on a write error (errno tells why;
    // ESTALE: the file it is made from was found changed since it was read).
    using Content = std::function<bool(int fd)>;

    // Replaces the file at path (links followed) by what write puts into a new file. read is
    // the file as the tool read it; without it the file is taken as it stands now (a new
    // file when there is none). ownerWritable: the new file also gets the owner's write bit.
    //
    // With around, the new content is made around a part of the old file kept as it is (an
    // MP3's audio between its tags): an undo needs only the old bytes around that part, and
    // keeps those instead of the whole old file.
    Status Replace(const std::string& path, const std::optional<FileIdentity>& read,
                   const Content& write, bool ownerWritable = false,
                   const KeptAround* around = nullptr);

    // Writes the new content under newName in the folder of path, never over a file there,
    // and then takes the old name away. When newName is taken, the content replaces path
    // instead and TargetExists is returned (path counts as changed); Failed when the old
    // name could not go (the source stays beside its result).
    enum class NewNameStatus { Ok, TargetExists, Failed, CannotCreate, WriteFailed };
    NewNameStatus ReplaceUnderNewName(const std::string& path, const std::string& newName,
                                      const FileIdentity& read, const Content& write);

    // A name in a folder open by descriptor, as an undo reaches it (no link followed on the
    // way); path names it in messages and notes.
    struct Place {
        int dir = -1;
        std::string leaf;
        std::string path;
    };

    using Piece = PatchPiece;
    // Writes the pieces into the file at path as it was read, back to back, now. A file
    // without the owner's write bit gets it. With mtime, the file then gets that time. With
    // at, the file is the one at that place (path names it).
    Status Patch(const std::string& path, const FileIdentity& read,
                 const std::vector<Piece>& pieces, const struct timespec* mtime = nullptr,
                 const Place* at = nullptr);

    // The run's files are numbered: the changes that follow belong to file number n, and their
    // failures, whenever they come, name it.
    void StartFile(std::size_t n);

    // Moves the caller is about to make: each is noted for the run's undo, and NotesDurable
    // makes the notes durable before the first of them is made. Moved records one made (a
    // move not announced is noted then), for the run's final sync and its undo.
    void WillMove(const std::string& oldPath, const std::string& newPath);
    void NotesDurable();
    void Moved(const std::string& oldPath, const std::string& newPath);

    // What an undo does, in folders it reached without following links. Each checks that the
    // file it changes is as given (the run's own check of what it left), and keeps what it
    // replaces or takes away, like any change; a change that does not take effect is named
    // with its reason in Failures.
    // Puts the kept file (keptSt) back at to: over the file there (as over), or, without
    // over, only where the name is free.
    Status PutBack(const Place& kept, const struct stat& keptSt, const Place& to,
                   const struct stat* over);
    // The same with a new file that write makes (a copy of what was kept), which gets
    // old's mode and times.
    Status PutBackCopy(const Content& write, const struct stat& old, const Place& to,
                       const struct stat* over);
    // Takes the file at (as it is) away.
    Status Remove(const Place& at, const struct stat& as);
    // Moves the file at from (as it is) to the free name to.
    Status MoveBack(const Place& from, const Place& to, const struct stat& as);

    // Keeps what the run replaces or takes away, and notes each change, in record (which
    // outlives the writer); without it the run cannot be undone.
    void KeepFor(UndoRecord* record);

    // Before the file at path (with this identity) is read: its new content, when it waits,
    // is put in place first.
    void BeforeRead(const struct stat& st);
    void BeforeRead(const std::string& path);

    // A run that may change the file at path comes to it: the folder's leftovers of dead runs
    // are removed, the first time.
    void Visit(const std::string& path);
    void Visit(const Place& place);

    // Puts every waiting file in place.
    void Flush();
    // The end of the run: Flush, then the file systems written to are synced.
    void End();

    // Whether a file with this identity waits for its flush (for tests).
    bool Holds(dev_t device, ino_t inode) const;

    // The changes that did not take effect so far, and the notices (leftovers removed), both
    // forgotten once taken.
    std::vector<WriteFailure> TakeFailures();
    std::vector<std::string> TakeNotices();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The run's writer, or, outside a run, a writer of the caller's own whose changes take
// effect, durably, at Finish.
class WriterOrOwn {
  public:
    explicit WriterOrOwn(RunWrites* run) : writes_(run ? run : &own_.emplace()) {}
    WriterOrOwn(const WriterOrOwn&) = delete;
    WriterOrOwn& operator=(const WriterOrOwn&) = delete;
    RunWrites& operator*() const { return *writes_; }
    RunWrites* operator->() const { return writes_; }
    // Outside a run: ends the writer of its own and returns what did not take effect. In a
    // run: nothing, as the run names its writer's failures itself.
    std::vector<WriteFailure> Finish() {
        if (!own_)
            return {};
        own_->End();
        return own_->TakeFailures();
    }

  private:
    std::optional<RunWrites> own_;
    RunWrites* writes_;
};

}  // namespace qv
