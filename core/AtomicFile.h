// Replacing a file's content safely: the new content is written to a file without a name in
// the target's folder, which takes the original's owner, permission bits and extended
// attributes, is flushed to disk and only then gets a name, by a rename over the original
// (or, for a new file, by a link that never replaces one). A crash or a full disk leaves the
// old file whole, and a killed process leaves nothing behind.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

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

  private:
    // Owner, mode, extended attributes and the flush; done once.
    bool Finish(const struct stat* original, bool ownerWritable);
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

}  // namespace qv
