// Whole-file text reading and atomic writing. Files are read and written with plain POSIX
// calls in large blocks; a rewrite goes through a temporary file renamed over the target.
#include "core/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RunError.h"

namespace qv {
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

// Reads the whole file; false when it cannot be opened or read.
bool ReadWhole(const std::filesystem::path& path, std::string& out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    out.clear();
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
    out.resize(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return true;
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

// The file a write to path lands in: symbolic links are followed to their target.
std::filesystem::path ResolveLinks(std::filesystem::path p) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
        const auto target = std::filesystem::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

mode_t DefaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string LoadFileText(const std::filesystem::path& path, LineBreak* style) {
    std::string data;
    if (!ReadWhole(path, data))
        throw RunError::CannotOpen(path);
    if (const void* zero = std::memchr(data.data(), 0, data.size())) {
        data.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    }
    LineBreak found = LineBreak::Lf;
    bool seen = false;
    std::string text;
    text.reserve(data.size() + data.size() / 32 + 2);
    const char* p = data.data();
    const char* end = p + data.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        text.append(p, q);
        if (q == end) {
            text += "\r\n";  // the last line gets its break too
            break;
        }
        LineBreak here = *q == '\n' ? LineBreak::Lf : LineBreak::Cr;
        if (*q == '\r' && q + 1 < end && q[1] == '\n') {
            here = LineBreak::CrLf;
            ++q;
        }
        if (!seen) {
            found = here;
            seen = true;
        }
        text += "\r\n";
        p = q + 1;
    }
    if (style)
        *style = found;
    return text;
}

std::string ApplyLineBreaks(std::string_view text, LineBreak style) {
    if (style == LineBreak::CrLf)
        return std::string(text);
    const char br = style == LineBreak::Lf ? '\n' : '\r';
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t crlf = text.find("\r\n", start);
        if (crlf == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, crlf - start));
        out += br;
        start = crlf + 2;
    }
}

void SaveFileText(const std::filesystem::path& path, std::string_view text, LineBreak style) {
    std::string bytes = ApplyLineBreaks(text, style);
    const bool endsWithBreak = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
    if (!text.empty() && !endsWithBreak) {
        bytes += style == LineBreak::CrLf ? "\r\n" : style == LineBreak::Lf ? "\n" : "\r";
    }
    ReplaceFileContents(path, bytes);
}

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path target = ResolveLinks(path);
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    std::string tmpl =
        (target.parent_path() / ("." + target.filename().string() + ".qvtmp-XXXXXX")).string();
    if (!target.has_parent_path())
        tmpl = "." + target.filename().string() + ".qvtmp-XXXXXX";
    Fd fd(::mkstemp(tmpl.data()));
    if (fd.get() < 0)
        throw RunError::CannotCreate(path);
    const auto fail = [&](RunError err) {
        ::close(fd.release());
        ::unlink(tmpl.c_str());
        throw err;
    };
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        fail(RunError::StreamWrite());
    if (existed) {
        ::fchmod(fd.get(), st.st_mode & 07777);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
        }
    } else {
        ::fchmod(fd.get(), DefaultMode());
    }
    if (::close(fd.release()) != 0) {
        ::unlink(tmpl.c_str());
        throw RunError::StreamWrite();
    }
    if (::rename(tmpl.c_str(), target.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        throw RunError::CannotCreate(path);
    }
}

bool HoldsZeroByte(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (std::memchr(buf, 0, static_cast<std::size_t>(n)))
            return true;
    }
}

}  // namespace qv
