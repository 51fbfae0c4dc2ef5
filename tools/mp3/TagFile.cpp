// Reads at 64-bit positions and the streamed, atomic rebuild of an MP3 file.
#include "tools/mp3/TagFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qv::mp3io {
namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Copies count bytes from in (at offset) to out's current position: the kernel copies
// where it can (copy_file_range may even share blocks), plain reads and writes otherwise.
bool CopyRange(int in, off_t offset, int out, std::int64_t count) {
    bool kernel = true;
    while (count > 0 && kernel) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30));
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            count -= n;
            continue;
        }
        if (n == 0)
            return false;  // the file ended before count bytes
        kernel = false;
    }
    while (count > 0 && !kernel) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 30));
        const ssize_t n = ::sendfile(out, in, &offset, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            count -= n;
            continue;
        }
        if (n == 0)
            return false;
        break;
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
        const std::filesystem::path target = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

// Creates "<name>~", or "<name>~1", "<name>~2", ... when that name is taken.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& tmp) {
    for (int n = 0; n < 1000; ++n) {
        std::string name = target.string() + "~";
        if (n > 0)
            name += std::to_string(n);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            tmp = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

bool ReadAt(int fd, std::int64_t offset, std::size_t count, std::string& out) {
    out.clear();
    if (offset < 0 || fd < 0)
        return false;
    out.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out.data() + got, count - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

bool ReadAt(const std::filesystem::path& path, std::int64_t offset, std::size_t count,
            std::string& out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return ReadAt(fd.get(), offset, count, out);
}

bool RebuildFile(const std::filesystem::path& path, std::string_view head, std::int64_t keepFrom) {
    const std::filesystem::path target = ResolveLinks(path);
    Fd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (keepFrom < 0 || keepFrom > st.st_size)
        return false;

    std::filesystem::path tmp;
    Fd out(CreateTemporary(target, tmp));
    if (out.get() < 0)
        return false;
    const auto fail = [&] {
        ::close(out.release());
        ::unlink(tmp.c_str());
        return false;
    };
    if (!WriteAll(out.get(), head))
        return fail();
    if (!CopyRange(in.get(), static_cast<off_t>(keepFrom), out.get(), st.st_size - keepFrom))
        return fail();
    if (::fchmod(out.get(), (st.st_mode & 07777) | S_IWUSR) != 0)
        return fail();
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        [[maybe_unused]] int ignored = ::fchown(out.get(), st.st_uid, st.st_gid);
    }
    if (::fsync(out.get()) != 0)
        return fail();
    if (::close(out.release()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace qv::mp3io
