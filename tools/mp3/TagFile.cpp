// Reads at 64-bit positions and the streamed, atomic rebuild of an MP3 file.
#include "tools/mp3/TagFile.h"

#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qv::mp3io {
namespace {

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
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return ReadAt(fd.get(), offset, count, out);
}

bool RebuildFile(const std::filesystem::path& path, std::string_view head, std::int64_t keepFrom) {
    AtomicFile out(path, TempNaming::Tilde);
    if (!out.IsOpen())
        return false;
    UniqueFd in(::open(out.Target().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (keepFrom < 0 || keepFrom > st.st_size)
        return false;
    if (!WriteAll(out.Fd(), head) ||
        !CopyRange(in.get(), static_cast<off_t>(keepFrom), out.Fd(), st.st_size - keepFrom))
        return false;
    return out.Commit(&st, /*ownerWritable=*/true) == AtomicFile::Result::Ok;
}

}  // namespace qv::mp3io
