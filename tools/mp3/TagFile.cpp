// Reads at 64-bit positions and the streamed, atomic rebuild of an MP3 file.
#include "tools/mp3/TagFile.h"

#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qv::mp3io {
namespace {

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

}  // namespace

// Reads up to count bytes at offset into dst; the number read, or -1 on an error.
std::int64_t ReadRaw(int fd, std::int64_t offset, std::size_t count, char* dst) {
    if (offset < 0 || fd < 0)
        return -1;
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, dst + got, count - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

bool ReadAt(int fd, std::int64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    const std::int64_t got = ReadRaw(fd, offset, count, out.data());
    out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return got >= 0;
}

bool ReadAt(const std::filesystem::path& path, std::int64_t offset, std::size_t count,
            std::string& out) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return ReadAt(fd.get(), offset, count, out);
}

// A pipe or a device is opened without waiting for a writer; Size() then says it is none.
Source::Source(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st {};
    if (fd_.get() >= 0 && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode))
        size_ = st.st_size;
}

std::optional<std::string_view> Source::FromBlock(Block& block, std::int64_t blockStart,
                                                  std::size_t blockSize, std::int64_t offset,
                                                  std::size_t count) const {
    if (offset < blockStart || offset + static_cast<std::int64_t>(count) >
                                   blockStart + static_cast<std::int64_t>(blockSize))
        return std::nullopt;
    if (!block.bytes) {
        // Left uninitialised: only the bytes read are ever looked at.
        block.bytes.reset(new char[blockSize]);
        const std::int64_t got = ReadRaw(fd_.get(), blockStart, blockSize, block.bytes.get());
        if (got < 0) {
            block.bytes.reset();
            return std::nullopt;
        }
        block.length = static_cast<std::size_t>(got);
    }
    const auto from = std::min(static_cast<std::size_t>(offset - blockStart), block.length);
    return std::string_view(block.bytes.get() + from, std::min(count, block.length - from));
}

std::optional<std::string_view> Source::Cached(std::int64_t offset, std::size_t count) const {
    if (auto bytes = FromBlock(head_, 0, kHeadSize, offset, count))
        return bytes;
    const std::int64_t tailStart = std::max<std::int64_t>(0, size_ - kTailSize);
    if (auto bytes =
            FromBlock(tail_, tailStart, static_cast<std::size_t>(size_ - tailStart), offset, count))
        return bytes;
    const auto inside = [offset, count](std::int64_t start, std::size_t size) {
        return start >= 0 && offset >= start &&
               offset + static_cast<std::int64_t>(count) <= start + static_cast<std::int64_t>(size);
    };
    if (!inside(middleStart_, middleSize_)) {
        // A block of its own from here on: the range the reader said it would read, or a
        // fixed size from the read's offset.
        if (inside(expectedStart_, expectedSize_)) {
            middleStart_ = expectedStart_;
            middleSize_ = expectedSize_;
        } else if (count <= kMiddleSize) {
            middleStart_ = offset;
            middleSize_ = kMiddleSize;
        } else {
            return std::nullopt;
        }
        middle_.bytes.reset();
    }
    return FromBlock(middle_, middleStart_, middleSize_, offset, count);
}

bool Source::ReadAt(std::int64_t offset, std::size_t count, std::string& out) const {
    out.clear();
    if (size_ < 0 || offset < 0)
        return false;
    if (const auto bytes = Cached(offset, count)) {
        out.assign(*bytes);
        return true;
    }
    return mp3io::ReadAt(fd_.get(), offset, count, out);
}

bool Source::ReadInto(std::int64_t offset, std::size_t count, char* dst, std::size_t& got) const {
    got = 0;
    if (size_ < 0 || offset < 0)
        return false;
    if (const auto bytes = Cached(offset, count)) {
        std::memcpy(dst, bytes->data(), bytes->size());
        got = bytes->size();
        return true;
    }
    const std::int64_t n = ReadRaw(fd_.get(), offset, count, dst);
    if (n < 0)
        return false;
    got = static_cast<std::size_t>(n);
    return true;
}

bool RebuildFile(const std::filesystem::path& path, std::string_view head, std::int64_t keepFrom,
                 CommitGroup* group) {
    // One try; nothing when the disk or the user's quota was full (the new content dropped).
    const auto rebuild = [&]() -> std::optional<bool> {
        AtomicFile out(path);
        if (!out.IsOpen())
            return false;
        UniqueFd in(::open(out.Target().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (keepFrom < 0 || keepFrom > st.st_size)
            return false;
        // A file that already begins with this head is left as it is (inode, links and time).
        if (static_cast<std::int64_t>(head.size()) == keepFrom) {
            std::string old;
            if (ReadAt(in.get(), 0, head.size(), old) && old == head)
                return true;
        }
        if (!WriteAll(out.Fd(), head) ||
            !CopyRange(in.get(), static_cast<off_t>(keepFrom), out.Fd(), st.st_size - keepFrom)) {
            if (errno == ENOSPC || errno == EDQUOT)
                return std::nullopt;
            return false;
        }
        const auto result =
            group ? out.CommitLater(*group, path.string(), &st, /*ownerWritable=*/true)
                  : out.Commit(&st, /*ownerWritable=*/true);
        return result == AtomicFile::Result::Ok;
    };
    // A full disk may only be full of the group's files waiting beside their old contents.
    std::optional<bool> done = rebuild();
    if (!done && group && group->MakeRoom())
        done = rebuild();
    return done.value_or(false);
}

}  // namespace qv::mp3io
