// One new file's content, made beside its target: written to a file without a name in the
// target's folder (or, where the file system cannot make one, under a short hidden name),
// given the original's owner, permission bits and extended attributes, flushed, and only then
// named, by a rename over the target or by a link that never replaces a file. A run changes
// files through RunWrites (core/RunWrites.h), which builds on this; settings files use Commit
// directly.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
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
// Copies the whole open file from into the open file to; false on an error.
bool CopyAll(int from, int to);
// Copies count bytes of the open file in from offset on to the end of the open file out;
// false on an error or when in ends before.
bool CopyRange(int in, off_t offset, int out, std::int64_t count);

// Renames from (in the folder fromDir) to to (in toDir) without ever replacing a file there:
// false with errno EEXIST when to is taken.
bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to);

// The file a write to path lands in: symbolic links are followed to their final target.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// Whether path is a symbolic link (or a chain of them) that leads to no file. No file is ever
// made through such a link: it would land wherever the link points, a place that whoever
// made the link chose (another user's link beside their page, say, to a file of root's).
bool LeadsNowhere(const std::filesystem::path& path);

// Where the file system cannot make a file without a name (O_TMPFILE), the new content is
// written under a short hidden name instead (kTemporaryPrefix, the process id, a dash and six
// random letters, so a later run can tell a dead run's leftover). Tests turn the unnamed file
// off to try that way on any file system.
void UseUnnamedTemporaries(bool use);
inline constexpr std::string_view kTemporaryPrefix = ".qvtmp-";

class AtomicFile {
  public:
    // Creates the new, still unnamed, content for path (links followed). Check IsOpen();
    // errno then tells why it is not. A link that leads nowhere (LeadsNowhere) gets none:
    // ENOENT.
    explicit AtomicFile(const std::filesystem::path& path);
    // The same for the name leaf in the open folder (no link followed); shown names it.
    AtomicFile(int folder, const std::string& leaf, const std::filesystem::path& shown);
    // New content that never got its name is dropped.
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;

    bool IsOpen() const { return fd_.get() >= 0; }
    int Fd() const { return fd_.get(); }
    // The file that Commit replaces (path with its links followed), its folder and its name
    // there.
    const std::filesystem::path& Target() const { return target_; }
    int Folder() const { return dir_.get(); }
    const std::string& Leaf() const { return leaf_; }
    // Whether the content has a name of its own already (no unnamed files here): such content
    // is seen in the folder until it is renamed or dropped.
    bool Named() const { return !tempName_.empty(); }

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

    // The steps of Commit, for a writer that flushes many files together.
    // Owner, mode and extended attributes.
    void TakeOver(const struct stat* original, bool ownerWritable);
    // Whether the target is missing or a regular file, the only kind ever replaced.
    bool TargetReplaceable() const;
    // Names the content and renames it over the target; false (the content dropped) when
    // that fails.
    bool RenameOverTarget();
    void Drop();

    // TakeOver and the flush; done once (Commit does it when it was not done).
    bool Finish(const struct stat* original, bool ownerWritable);

  private:
    // Makes the new content in dir_ for path as the caller named it.
    void Open(const std::filesystem::path& path);
    // Gives the unnamed content a short hidden name of its own in the folder.
    bool NameShort();

    std::filesystem::path target_;
    std::string leaf_;  // the target's name in its folder
    UniqueFd dir_;      // the target's folder
    UniqueFd fd_;
    std::string tempName_;  // the content's hidden name in the folder, empty while it has none
    bool finished_ = false;
};

// The process id that a short hidden name was made by, or 0 when name is none of ours.
int TemporaryOwner(std::string_view name);

}  // namespace qv
