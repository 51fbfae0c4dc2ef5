// Replacing a file's content safely: the new content goes to a temporary file in the same
// folder, which takes the original's permission bits and owner, is flushed to disk and is
// then renamed over the original. A crash or a full disk leaves the old file whole.
#pragma once

#include <sys/stat.h>

#include <filesystem>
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

// How the temporary file is named: hidden ".<name>.qvtmp-XXXXXX", or "<name>~" (then
// "<name>~1", "<name>~2", ... when a file of that name exists; none is ever replaced).
enum class TempNaming { Hidden, Tilde };

class AtomicFile {
  public:
    // Creates the temporary file for path (links followed). Check IsOpen().
    AtomicFile(const std::filesystem::path& path, TempNaming naming);
    // An uncommitted temporary file is removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_.get() >= 0; }
    int Fd() const { return fd_.get(); }
    // The file that Commit replaces (path with its links followed).
    const std::filesystem::path& Target() const { return target_; }

    enum class Result { Ok, WriteFailed, RenameFailed };
    // Gives the new file the mode and owner of original (the umask's default mode when
    // original is null; with ownerWritable also the owner's write bit), flushes it, and
    // renames it over the target.
    Result Commit(const struct stat* original, bool ownerWritable = false);

  private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    UniqueFd fd_;
};

}  // namespace qv
