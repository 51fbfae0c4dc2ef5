// File-system helpers over POSIX calls, in 64-bit sizes.
#include "core/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/AtomicFile.h"
#include "core/CodePage.h"

namespace qv {
namespace {

// Each entry carries its dot, because ExtractFileExt returns the extension with the dot included.
constexpr std::string_view kHtmlSet[] = {".htm", ".html", ".php3", ".asp", ".shtml", ".cgi"};

bool HasExtension(std::string_view path, std::string_view ext) {
    const std::string own = ExtractFileExt(path);
    return !own.empty() && SameText(own, ext);
}

}  // namespace

// stat follows symbolic links, so a link that leads to no file counts as absent, while a device or
// a pipe counts as existing.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that stat cannot reach gives false, so a missing file does not count as read-only.
bool IsReadOnly(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool ClearReadOnly(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // A bit that is already set succeeds without a chmod. Otherwise the mask 07777 drops the file
    // type from st_mode and keeps the other permissions: 0100444 becomes 0444, and with the
    // owner's write bit 0644.
    return (st.st_mode & S_IWUSR) || ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

std::int64_t FileSizeOf(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when path is a named pipe. Because the
    // file is opened, one that may not be read gives -1 even where stat would tell its size.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::optional<std::time_t> FileChangeTime(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mtime;
}

std::string ExtractFileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileExt(std::string_view path) {
    const auto slash = path.rfind('/');
    // The search for the dot stays within the name, so a dot in a folder does not count:
    // "/a.b/page" has no extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::size_t own = ExtractFileExt(path).size();
    std::string out(path.substr(0, path.size() - own));
    out += ext;
    return out;
}

bool InHtmlSet(std::string_view path) {
    const std::string own = ExtractFileExt(path);
    if (own.empty())
        return false;
    for (auto ext : kHtmlSet) {
        if (SameText(own, ext))
            return true;
    }
    return false;
}

bool InMp3Set(std::string_view path) {
    return HasExtension(path, ".mp3");
}

MoveResult MoveNoReplace(const std::string& from, const std::string& to) {
    if (RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to))
        return MoveResult::Moved;
    // errno must still hold the error of RenameNoReplace here, so no other call may come between
    // the two.
    return errno == EEXIST ? MoveResult::TargetExists : MoveResult::Failed;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Equal paths are answered without asking the disk, so they count as the same even when
    // nothing exists there.
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match. As stat follows links,
    // a link and its target are the same file.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qv
