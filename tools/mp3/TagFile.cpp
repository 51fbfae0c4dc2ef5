// Reads at 64-bit positions and the streamed, atomic rebuild of an MP3 file.
#include "tools/mp3/TagFile.h"

#include "core/AtomicFile.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/SynchData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qv::mp3io {

// Reads up to count bytes at offset into dst; the number read, or -1 on an error.
std::int64_t ReadRaw(int fd, std::int64_t offset, std::size_t count, char* dst) {
    // A failed open arrives here as a negative descriptor, so callers may pass it on unchecked and
    // get -1.
    if (offset < 0 || fd < 0)
        return -1;
    std::size_t got = 0;
    // pread may deliver less than asked, so the loop goes on from offset + got until count is
    // reached or the file ends. It leaves the descriptor's own position alone, so reads do not
    // depend on each other's order.
    while (got < count) {
        const ssize_t n = ::pread(fd, dst + got, count - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        // A signal interrupted the call before any byte came; the same range is asked for again.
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
    // Sized to count first so that the read has room, then cut to what came. After an error out is
    // empty.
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
    // For anything but a regular file size_ stays -1 and identity_ empty, although the descriptor
    // may be open. The reading methods test size_, so they refuse such a source.
    if (fd_.get() >= 0 && ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = st.st_size;
        identity_ = FileIdentity::Of(st);
    }
}

std::optional<std::string_view> Source::FromBlock(Block& block, std::int64_t blockStart,
                                                  std::size_t blockSize, std::int64_t offset,
                                                  std::size_t count) const {
    // The range is tested against the block's nominal extent, not the bytes it got. In a 1000-byte
    // file, 200 bytes at 900 lie inside the 16384-byte head, and the view returned has the 100
    // bytes that exist.
    if (offset < blockStart || offset + static_cast<std::int64_t>(count) >
                                   blockStart + static_cast<std::int64_t>(blockSize))
        return std::nullopt;
    if (!block.bytes) {
        // Left uninitialised: only the bytes read are ever looked at.
        block.bytes.reset(new char[blockSize]);
        const std::int64_t got = ReadRaw(fd_.get(), blockStart, blockSize, block.bytes.get());
        if (got < 0) {
            // Back to null, so that a later call tries the read again instead of serving a block
            // that was not filled.
            block.bytes.reset();
            return std::nullopt;
        }
        block.length = static_cast<std::size_t>(got);
    }
    // An offset beyond the bytes read is clamped to the block's length and gives an empty view,
    // which counts as a successful read at the end of the file.
    const auto from = std::min(static_cast<std::size_t>(offset - blockStart), block.length);
    return std::string_view(block.bytes.get() + from, std::min(count, block.length - from));
}

// Tries head, tail and then the movable middle block. Although const, it fills and moves the
// mutable blocks, so threads sharing one Source must take turns.
std::optional<std::string_view> Source::Cached(std::int64_t offset, std::size_t count) const {
    if (auto bytes = FromBlock(head_, 0, kHeadSize, offset, count))
        return bytes;
    // The tail block ends exactly at the file's end: with 10000 bytes it covers 5904 to 9999. A
    // range reaching past the end is therefore not inside it and goes on to the middle block.
    const std::int64_t tailStart = std::max<std::int64_t>(0, size_ - kTailSize);
    if (auto bytes =
            FromBlock(tail_, tailStart, static_cast<std::size_t>(size_ - tailStart), offset, count))
        return bytes;
    // The test for a start below 0 keeps the initial -1, which means no range yet, from matching.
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
            // Larger than a fixed block and not announced by ExpectReads: the caller reads it
            // directly, uncached.
            return std::nullopt;
        }
        // The block now stands for another range; dropping its bytes makes FromBlock read again.
        // This also ends the life of views into the old block.
        middle_.bytes.reset();
    }
    return FromBlock(middle_, middleStart_, middleSize_, offset, count);
}

bool Source::ReadAt(std::int64_t offset, std::size_t count, std::string& out) const {
    out.clear();
    if (size_ < 0 || offset < 0)
        return false;
    // The view is copied because a later read may free the block behind it. A miss, or a block
    // that could not be read, falls through to a direct read.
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

namespace {

constexpr std::int64_t kPage = 4096;
constexpr std::size_t kRecordSize = 128;

bool WithinOnePage(std::int64_t offset, std::size_t count) {
    // Compares the pages of the first and last byte. At offset 4090, 6 bytes end at 4095 and stay
    // in page 0, while 7 end at 4096 and do not. A count of 0 has no last byte and is refused.
    return count > 0 && offset / kPage == (offset + static_cast<std::int64_t>(count) - 1) / kPage;
}

// Rewrites the size field of a built ID3v2 tag for a tag of total bytes (header included).
void SetTagSize(std::string& tag, std::size_t total) {
    // The size field is bytes 6 to 9 and leaves out the 10-byte header, so total must be at least
    // 10. Each byte carries 7 bits: a total of 267 stores 257 as 0, 0, 2, 1.
    tag.replace(6, 4, synchdata::SynchSafeBytes(static_cast<std::uint32_t>(total - 10)));
}

// The size of the file's ID3v2 tag as the tag editor measures it; 0 without a tag or for one
// larger than the file.
std::int64_t OldTagSize(const Source& file) {
    const auto header = file.Peek(0, 10);
    const std::int64_t total = header ? ID3v2TagSize(*header) : 0;
    return total > file.Size() ? 0 : total;
}

}  // namespace

// Splits the old file into tag, audio and ID3v1 record, then collects small patches in pieces or
// sets rebuild. Patches and a rebuild exclude each other: once rebuild is set, the new head and
// tail both go into the copy.
RunWrites::Status ChangeTags(const std::string& path, const Source& file, const TagChange& change,
                             RunWrites* writes) {
    using Action = TagChange::Action;
    WriterOrOwn writer(writes);
    const auto finish = [&](RunWrites::Status status) {
        // Finishing the writer can itself report problems; these turn an Ok into Failed but leave
        // another status as it was.
        if (!writer.Finish().empty() && status == RunWrites::Status::Ok)
            status = RunWrites::Status::Failed;
        return status;
    };
    if (!file.Identity() || file.Size() < 0)
        return RunWrites::Status::Failed;
    const FileIdentity& read = *file.Identity();
    const std::int64_t size = file.Size();
    const std::int64_t oldTag = OldTagSize(file);
    std::string lastRecord;
    const bool hadV1 =
        size >= static_cast<std::int64_t>(kRecordSize) &&
        file.ReadAt(size - static_cast<std::int64_t>(kRecordSize), kRecordSize, lastRecord) &&
        lastRecord.size() == kRecordSize && lastRecord.compare(0, 3, "TAG") == 0;
    // The audio is the range from oldTag to audioEnd. In a 10000-byte file with a 2058-byte tag
    // and a record, that is 2058 up to 9872.
    const std::int64_t audioEnd = size - (hadV1 ? static_cast<std::int64_t>(kRecordSize) : 0);
    // The tag's stated size runs into the ID3v1 record, so no audio range can be told apart.
    if (oldTag > audioEnd)
        return finish(RunWrites::Status::Failed);

    std::vector<RunWrites::Piece> pieces;
    bool rebuild = false;
    std::string head;  // the rebuilt file's ID3v2 tag
    if (change.v2 == Action::Write) {
        head = change.v2Tag;
        bool placed = false;
        // The tag may be shorter than the old one but not longer, since the audio behind it must
        // not move. The last condition keeps the size within the 28 bits its field can hold.
        if (change.inPlace && oldTag > 0 && static_cast<std::int64_t>(head.size()) <= oldTag &&
            oldTag - 10 < (std::int64_t{1} << 28)) {
            std::string area = head;
            // Zero bytes fill the rest of the old space, and the size field is set to cover them,
            // so the audio still starts at oldTag.
            area.resize(static_cast<std::size_t>(oldTag), '\0');
            SetTagSize(area, area.size());
            std::string old;
            if (file.ReadAt(0, area.size(), old) && old.size() == area.size()) {
                std::size_t first = 0;
                while (first < area.size() && area[first] == old[first])
                    ++first;
                if (first == area.size()) {
                    placed = true;  // the file holds this tag already
                } else {
                    std::size_t last = area.size() - 1;
                    // Needs no lower bound: the byte at first differs, so the loop stops there at
                    // the latest. If bytes 10 and 13 are the outermost differences, count is 4.
                    while (area[last] == old[last])
                        --last;
                    const std::size_t count = last + 1 - first;
                    // A wider change leaves placed false, and the tag goes in by a rebuild
                    // instead.
                    if (WithinOnePage(static_cast<std::int64_t>(first), count)) {
                        pieces.push_back(
                            {static_cast<std::int64_t>(first), area.substr(first, count)});
                        placed = true;
                    }
                }
            }
        }
        if (!placed) {
            rebuild = true;
            // Padding that would push the size past 28 bits is left out altogether; the tag then
            // keeps the size it was built with.
            if (change.padding > 0 && head.size() + change.padding - 10 < (std::size_t{1} << 28)) {
                head.resize(head.size() + change.padding, '\0');
                SetTagSize(head, head.size());
            }
        }
    } else if (change.v2 == Action::Remove && oldTag > 0) {
        // head stays empty, so the rebuilt file begins with the audio.
        rebuild = true;
    }

    // The ID3v1 record the file ends with, when it changes.
    std::optional<std::string> tail;
    if (hadV1)
        tail = lastRecord;
    bool tailChanged = false;
    // A record equal to the one in the file is no change and causes no write.
    if (change.v1 == Action::Write && (!hadV1 || lastRecord != change.v1Record)) {
        tail = change.v1Record;
        tailChanged = true;
    } else if (change.v1 == Action::Remove && hadV1) {
        tail.reset();
        tailChanged = true;
    }
    if (tailChanged && !rebuild) {
        // Without an old record audioEnd is the file's size, so the piece appends 128 bytes; with
        // one it overwrites the record in place.
        if (tail)
            pieces.push_back({audioEnd, *tail});
        else
            pieces.push_back(RunWrites::Piece::CutTo(audioEnd));
    }

    // The lengths must agree, or the audio would move even if the head's bytes matched. An
    // unchanged tail is needed too, as the copy would otherwise differ at its end.
    if (rebuild && !tailChanged && static_cast<std::int64_t>(head.size()) == oldTag) {
        // A file that already begins with this head is left as it is (inode, links, time).
        std::string old;
        if (file.ReadAt(0, head.size(), old) && old == head)
            return finish(RunWrites::Status::Ok);
    }
    if (rebuild) {
        if (change.v2 == Action::Keep) {
            std::string old;
            if (!file.ReadAt(0, static_cast<std::size_t>(oldTag), old))
                return finish(RunWrites::Status::Failed);
            head = std::move(old);
        }
        const std::int64_t keepFrom = oldTag;
        const auto content = [&](int out) {
            const UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            struct stat st {};
            // The path is opened anew and may by now name another or an altered file. Copying from
            // that would join the new tags to audio they were not made for, so the identity taken
            // at the first read has to match.
            if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !read.Matches(st)) {
                errno = ESTALE;
                return false;
            }
            return WriteAll(out, head) &&
                   CopyRange(in.get(), static_cast<off_t>(keepFrom), out, audioEnd - keepFrom) &&
                   (!tail || WriteAll(out, *tail));
        };
        // An undo needs the old tags around the audio, not the whole old file.
        KeptAround around;
        // partAt is where the audio starts in the new file, not in the old one: with a new head of
        // 4096 bytes it is 4096, whatever oldTag was.
        around.partAt = static_cast<std::int64_t>(head.size());
        around.partLength = audioEnd - keepFrom;
        // Both reads come before Replace, while the old tags still stand at the path. Without an
        // ID3v1 record the second asks for 0 bytes.
        if (!file.ReadAt(0, static_cast<std::size_t>(keepFrom), around.before) ||
            !file.ReadAt(audioEnd, static_cast<std::size_t>(size - audioEnd), around.after))
            return finish(RunWrites::Status::Failed);
        return finish(writer->Replace(path, read, content, /*ownerWritable=*/true, &around));
    }
    // Nothing differs from what the file holds, so it is not written at all.
    if (pieces.empty())
        return finish(RunWrites::Status::Ok);
    // The tag's piece and the record's piece go in one call, so that they are handled as a single
    // change.
    return finish(writer->Patch(path, read, pieces));
}

}  // namespace qv::mp3io
