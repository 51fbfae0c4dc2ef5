#include "core/AtomicFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qv {
namespace {

std::atomic<bool> g_unnamed{true};

mode_t DefaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A short hidden name, whatever the length of the target's: ".qvtmp-", the process id, a dash
// and six random letters and digits.
std::string ShortName() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
        static std::atomic<unsigned> counter{0};
        const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string name(kTemporaryPrefix);
    name += std::to_string(::getpid());
    name += '-';
    for (const unsigned char b : bytes)
        name += kChars[b % (sizeof kChars - 1)];
    return name;
}

// Names the unnamed file fd as name in dir; errno EEXIST when the name is taken.
bool LinkUnnamed(int fd, int dir, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Without /proc: the same through the descriptor itself, where the process may.
    return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Copies the extended attributes of the file at from (ACLs and security labels with them)
// to the open file to. What cannot be copied (a name the file system or the user may not
// set) is left out: the content matters more.
void CopyExtendedAttributes(const std::filesystem::path& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size;
         name += std::char_traits<char>::length(name) + 1) {
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0)
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

// Whether path, which leads to target, goes through a symbolic link to nothing: target
// (named leaf in the folder dir) is not there, or is a link still (a loop, or too many hops).
bool LinkedToNothing(const std::filesystem::path& path, const std::filesystem::path& target,
                     int dir, const char* leaf) {
    struct stat there {};
    if (::fstatat(dir, leaf, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return target != path;  // nothing there: a new file, unless a link led here
    return S_ISLNK(there.st_mode);
}

}  // namespace

bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system does not know the flag: a hard link cannot replace anything either.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0)
        return false;
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
        // The old name cannot go: the new one goes again, so the file is not left under both.
        const int error = errno;
        ::unlinkat(toDir, to.c_str(), 0);
        errno = error;
        return false;
    }
    return true;
}

int TemporaryOwner(std::string_view name) {
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() != dash + 7 || dash > 9)
        return 0;
    int pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

void UseUnnamedTemporaries(bool use) {
    g_unnamed = use;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CopyAll(int from, int to) {
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
        offset += n;
    }
}

bool CopyRange(int in, off_t offset, int out, std::int64_t count) {
    // The kernel copies within the file system; where it cannot, plain reads and writes do.
    while (count > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30));
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return false;  // the file ended before count bytes
        if (n < 0)
            break;
        count -= n;
    }
    static constexpr std::size_t kBlock = 1 << 20;
    std::string buffer;
    while (count > 0) {
        buffer.resize(kBlock);
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(count, kBlock));
        const ssize_t n = ::pread(in, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return false;
        offset += n;
        count -= n;
    }
    return true;
}

std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path p = path;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
        const auto target = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

bool LeadsNowhere(const std::filesystem::path& path) {
    const std::filesystem::path target = ResolveLinks(path);
    return LinkedToNothing(path, target, AT_FDCWD, target.c_str());
}

AtomicFile::AtomicFile(const std::filesystem::path& path)
    : target_(ResolveLinks(path)), leaf_(target_.filename().string()) {
    const std::filesystem::path folder = target_.parent_path();
    dir_.reset(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Open(path);
}

AtomicFile::AtomicFile(int folder, const std::string& leaf, const std::filesystem::path& shown)
    : target_(shown), leaf_(leaf), dir_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {
    Open(shown);
}

void AtomicFile::Open(const std::filesystem::path& path) {
    if (dir_.get() < 0 || leaf_.empty())
        return;
    // Checked in the folder the content is made in, so a link planted after a caller's own
    // look cannot lead the new file elsewhere either.
    if (LinkedToNothing(path, target_, dir_.get(), leaf_.c_str())) {
        errno = ENOENT;
        return;
    }
    // An unnamed file is named through /proc; without it, the short name from the start.
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (g_unnamed && canName) {
        fd_.reset(::openat(dir_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        // Any other failure (a read-only folder, say) would fail the named way too.
        if (fd_.get() >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ShortName();
        fd_.reset(
            ::openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd_.get() >= 0) {
            tempName_ = std::move(name);
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

AtomicFile::~AtomicFile() {
    Drop();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      leaf_(std::move(other.leaf_)),
      dir_(std::move(other.dir_)),
      fd_(std::move(other.fd_)),
      tempName_(std::exchange(other.tempName_, {})),
      finished_(other.finished_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Drop();
        target_ = std::move(other.target_);
        leaf_ = std::move(other.leaf_);
        dir_ = std::move(other.dir_);
        fd_ = std::move(other.fd_);
        tempName_ = std::exchange(other.tempName_, {});
        finished_ = other.finished_;
    }
    return *this;
}

void AtomicFile::Drop() {
    fd_.reset();
    if (!tempName_.empty())
        ::unlinkat(dir_.get(), tempName_.c_str(), 0);
    tempName_.clear();
}

void AtomicFile::TakeOver(const struct stat* original, bool ownerWritable) {
    mode_t mode = original ? (original->st_mode & 07777) : DefaultMode();
    if (ownerWritable)
        mode |= S_IWUSR;
    if (original) {
        // Owner and group first: a change of owner clears the setuid and setgid bits, which
        // the mode then puts back (where the user may set them).
        struct stat now {};
        if (::fstat(fd_.get(), &now) == 0 &&
            (now.st_uid != original->st_uid || now.st_gid != original->st_gid) &&
            ::fchown(fd_.get(), original->st_uid, original->st_gid) != 0) {
            // Not allowed to give the file away: the group alone may still be the user's.
            [[maybe_unused]] const int ignored = ::fchown(fd_.get(), -1, original->st_gid);
        }
    }
    ::fchmod(fd_.get(), mode);
    if (original)
        CopyExtendedAttributes(target_, fd_.get());
}

bool AtomicFile::Finish(const struct stat* original, bool ownerWritable) {
    if (finished_)
        return true;
    TakeOver(original, ownerWritable);
    if (::fsync(fd_.get()) != 0)
        return false;
    finished_ = true;
    return true;
}

bool AtomicFile::TargetReplaceable() const {
    struct stat there {};
    return ::fstatat(dir_.get(), leaf_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
           S_ISREG(there.st_mode);
}

bool AtomicFile::RenameOverTarget() {
    // The content gets a name only now, for the moment of the rename: a process killed
    // before leaves nothing behind.
    if ((tempName_.empty() && !NameShort()) ||
        ::renameat(dir_.get(), tempName_.c_str(), dir_.get(), leaf_.c_str()) != 0) {
        Drop();
        return false;
    }
    tempName_.clear();
    fd_.reset();
    return true;
}

bool AtomicFile::NameShort() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ShortName();
        if (LinkUnnamed(fd_.get(), dir_.get(), name)) {
            tempName_ = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

AtomicFile::Result AtomicFile::Commit(const struct stat* original, bool ownerWritable) {
    if (!IsOpen())
        return Result::RenameFailed;
    if (!TargetReplaceable()) {
        Drop();
        return Result::RenameFailed;
    }
    if (!Finish(original, ownerWritable)) {
        Drop();
        return Result::WriteFailed;
    }
    return RenameOverTarget() ? Result::Ok : Result::RenameFailed;
}

AtomicFile::Result AtomicFile::CommitAsNew(const std::string& newName, const struct stat* original,
                                           bool ownerWritable) {
    if (!IsOpen())
        return Result::RenameFailed;
    if (!Finish(original, ownerWritable)) {
        Drop();
        return Result::WriteFailed;
    }
    const bool named = tempName_.empty()
                           ? LinkUnnamed(fd_.get(), dir_.get(), newName)
                           : RenameNoReplace(dir_.get(), tempName_, dir_.get(), newName);
    if (!named)
        return errno == EEXIST ? Result::TargetExists : Result::RenameFailed;
    tempName_.clear();
    fd_.reset();
    return Result::Ok;
}

}  // namespace qv
