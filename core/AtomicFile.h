// Replacing a file's content safely: the new content is written to a file without a name in
// the target's folder, which takes the original's owner, permission bits and extended
// attributes, is flushed to disk and only then gets a name, by a rename over the original
// (or, for a new file, by a link that never replaces one). A crash or a full disk leaves the
// old file whole, and a killed process leaves nothing behind.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_;
};

// Writes all bytes (retrying short writes); false on an error such as a full disk.
bool WriteAll(int fd, std::string_view bytes);

// The file a write to path lands in: symbolic links are followed to their final target.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// Where the file system cannot make a file without a name (O_TMPFILE), the new content is
// written under a short hidden name ".qvtmp-XXXXXX" instead. Tests turn the unnamed file
// off to try that way on any file system.
void UseUnnamedTemporaries(bool use);

class CommitGroup;

class AtomicFile {
  public:
    // Creates the new, still unnamed, content for path (links followed). Check IsOpen().
    explicit AtomicFile(const std::filesystem::path& path);
    // New content that never got its name is dropped.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_.get() >= 0; }
    int Fd() const { return fd_.get(); }
    // The file that Commit replaces (path with its links followed).
    const std::filesystem::path& Target() const { return target_; }

    enum class Result { Ok, WriteFailed, RenameFailed, TargetExists };
    // Gives the new file the owner, group, mode and extended attributes of original, the
    // target as it stood (the umask's default mode when original is null; with
    // ownerWritable also the owner's write bit), flushes it, and renames it over the target.
    // A target that is there but is not a regular file (a device, a pipe, a folder) is
    // never replaced: RenameFailed.
    Result Commit(const struct stat* original, bool ownerWritable = false);
    // The same, but the new file gets the name newName in the target's folder and never
    // replaces a file: when that name is taken, TargetExists, and the content stays ready
    // for a Commit over the target.
    Result CommitAsNew(const std::string& newName, const struct stat* original,
                       bool ownerWritable = false);
    // Commit, but the flush and the rename are left to the group, which does them for many
    // files together; until then the target stays as it is. A target that is not a regular
    // file: RenameFailed at once. path is the name the group reports a failure under.
    Result CommitLater(CommitGroup& group, const std::string& path, const struct stat* original,
                       bool ownerWritable = false);

  private:
    friend class CommitGroup;
    AtomicFile() = default;
    // Owner, mode and extended attributes.
    void TakeOver(const struct stat* original, bool ownerWritable);
    // TakeOver and the flush; done once.
    bool Finish(const struct stat* original, bool ownerWritable);
    // Whether the target is missing or a regular file, the only kind ever replaced.
    bool TargetReplaceable() const;
    // Names the content and renames it over the target; false (the content dropped) when
    // that fails.
    bool RenameOverTarget();
    // Gives the unnamed content a short hidden name of its own in the folder.
    bool NameShort();
    void Drop();

    std::filesystem::path target_;
    std::string leaf_;  // the target's name in its folder
    UniqueFd dir_;      // the target's folder
    UniqueFd fd_;
    std::string tempName_;  // the content's hidden name in the folder, empty while it has none
    bool finished_ = false;
};

// Closes descriptors on a thread of its own. The last descriptor of a file that was replaced
// is what frees the file's blocks, which costs the file system several times what the
// rename did: held open until here, a replaced file is freed beside the work, not in its way.
class BackgroundCloser {
  public:
    BackgroundCloser() = default;
    // Closes what is still waiting, and waits for it.
    ~BackgroundCloser();
    BackgroundCloser(const BackgroundCloser&) = delete;
    BackgroundCloser& operator=(const BackgroundCloser&) = delete;

    void Close(int fd);
    // Returns once every descriptor handed over so far is closed.
    void Wait();

  private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::vector<int> waiting_;
    bool closing_ = false;  // a batch taken from waiting_ is being closed
    bool ending_ = false;
    std::thread thread_;  // started with the first descriptor
};

// Rewrites whose flush is shared. A flush costs the file system a commit of its journal,
// which for a file of a few kilobytes takes far longer than writing it; a group makes the
// data of many new files durable with one commit per file system and only then renames
// each over its target. Until its flush a target keeps its old content: a killed process
// or a crash leaves each file old or new, never torn. A file that another program deletes
// or changes before the flush keeps what that program left, and is named as a failure. The replaced
// files are let go on a thread of their own (BackgroundCloser). The group flushes by itself when it
// holds kMaxFiles files or kMaxBytes bytes; content never flushed is dropped.
class CommitGroup {
  public:
    static constexpr std::size_t kMaxFiles = 128;
    static constexpr std::uint64_t kMaxBytes = 64u << 20;

    CommitGroup() = default;
    ~CommitGroup();
    CommitGroup(const CommitGroup&) = delete;
    CommitGroup& operator=(const CommitGroup&) = delete;

    // Whether the file with this device and inode is still to be replaced: read it only
    // after Flush, or the content read is the one being replaced.
    bool Holds(dev_t device, ino_t inode) const;
    bool Empty() const { return pending_.empty(); }
    // Flushes and renames every file held. The paths of those that could not be replaced
    // (their targets kept as they were) are kept for TakeFailures.
    void Flush();
    // The paths that failed in the flushes so far, which are forgotten.
    std::vector<std::string> TakeFailures();
    // For a write that found the disk full: the files held also keep their old contents'
    // room, which their replacement gives back. Flushes and waits until the replaced files
    // are freed; false when the group held nothing, so no room came free.
    bool MakeRoom();

  private:
    friend class AtomicFile;
    struct Pending {
        std::unique_ptr<AtomicFile> file;
        std::string path;
        dev_t newDevice = 0;  // where the new content is
        dev_t device = 0;     // the replaced file's identity (0, 0 for a new file)
        ino_t inode = 0;
        off_t size = 0;  // and its size and time when its new content was made
        struct timespec changed {};
    };
    void Add(Pending pending, std::uint64_t bytes);
    // Whether the target is still what the new content was made from: the same file,
    // unchanged since (or, for a new file, nothing or a regular file). A file deleted or
    // changed by someone else meanwhile is neither brought back nor overwritten.
    static bool TargetAsItWas(const Pending& p);

    std::vector<Pending> pending_;
    std::uint64_t bytes_ = 0;
    std::vector<std::string> failures_;
    BackgroundCloser closer_;  // lets the replaced files go
};

}  // namespace qv
