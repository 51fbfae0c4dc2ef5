#include "core/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace qv {
namespace {

mode_t DefaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int CreateHidden(const std::filesystem::path& target, std::filesystem::path& temp) {
    std::string leaf = ".";
    leaf += target.filename().string();
    leaf += ".qvtmp-XXXXXX";
    std::string name = (target.parent_path() / leaf).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        temp = name;
    return fd;
}

int CreateTilde(const std::filesystem::path& target, std::filesystem::path& temp) {
    for (int n = 0; n < 1000; ++n) {
        std::string name = target.string() + "~";
        if (n > 0)
            name += std::to_string(n);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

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

AtomicFile::AtomicFile(const std::filesystem::path& path, TempNaming naming)
    : target_(ResolveLinks(path)) {
    fd_.reset(naming == TempNaming::Hidden ? CreateHidden(target_, temp_)
                                           : CreateTilde(target_, temp_));
}

AtomicFile::~AtomicFile() {
    if (fd_.get() >= 0) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

AtomicFile::Result AtomicFile::Commit(const struct stat* original, bool ownerWritable) {
    mode_t mode = original ? (original->st_mode & 07777) : DefaultMode();
    if (ownerWritable)
        mode |= S_IWUSR;
    ::fchmod(fd_.get(), mode);
    if (original && (original->st_uid != ::geteuid() || original->st_gid != ::getegid())) {
        [[maybe_unused]] int ignored = ::fchown(fd_.get(), original->st_uid, original->st_gid);
    }
    if (::fsync(fd_.get()) != 0)
        return Result::WriteFailed;  // the destructor cleans up
    if (::close(fd_.release()) != 0) {
        ::unlink(temp_.c_str());
        return Result::WriteFailed;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        return Result::RenameFailed;
    }
    return Result::Ok;
}

}  // namespace qv
