// Low-level file access for the tag classes: reads at 64-bit positions and the atomic
// rebuild of an MP3 file with a new head in front of (part of) its old content.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/AtomicFile.h"
#include "core/RunWrites.h"

namespace qv::mp3io {

// One MP3 file open for reading by all the readers of a file (both tags and the stream):
// its size is taken once, and reads that fall within its first or last few kilobytes,
// where the tags and the blocks the stream reader needs lie, are served from two cached
// reads. Reading a file's tags and stream thus costs a handful of system calls.
class Source {
  public:
    explicit Source(const std::filesystem::path& path);

    bool IsOpen() const { return fd_.get() >= 0; }
    // Size in bytes of a regular file; -1 when it is not one or cannot be examined.
    std::int64_t Size() const { return size_; }
    // What the file was when it was opened (a regular file only).
    const std::optional<FileIdentity>& Identity() const { return identity_; }
    // Reads up to count bytes at offset into out (resized to what was read); false when
    // the file cannot be read there. A short read at the end of the file is no failure.
    bool ReadAt(std::int64_t offset, std::size_t count, std::string& out) const;
    // The bytes at offset (up to count, fewer at the end of the file) when they lie in a
    // cached block, without a copy; nullopt otherwise. Valid until the next read.
    std::optional<std::string_view> Peek(std::int64_t offset, std::size_t count) const {
        if (size_ < 0 || offset < 0)
            return std::nullopt;
        return Cached(offset, count);
    }
    // Says that reads of [offset, offset + count) follow: the next read there that misses
    // the cached blocks fetches that range as one block (up to kMaxMiddleSize bytes).
    void ExpectReads(std::int64_t offset, std::size_t count) const {
        expectedStart_ = offset;
        expectedSize_ = std::min(count, kMaxMiddleSize);
    }
    // The same into dst (room for count bytes); got receives the number of bytes read.
    bool ReadInto(std::int64_t offset, std::size_t count, char* dst, std::size_t& got) const;

  private:
    // The head holds a usual ID3v2 tag with the stream block after it; the tail holds the
    // ID3v1 record with the stream block before it. A read outside them fetches a block
    // of its own from there on, which serves the reads that follow it: after a large tag,
    // the padding's first bytes and the stream block behind them.
    static constexpr std::size_t kHeadSize = 16384;
    static constexpr std::size_t kTailSize = 4096;
    static constexpr std::size_t kMiddleSize = 8192;
    static constexpr std::size_t kMaxMiddleSize = 65536;
    struct Block {
        std::unique_ptr<char[]> bytes;  // null until read
        std::size_t length = 0;         // bytes read (less at the end of a short file)
    };
    // The bytes of [offset, offset + count) that the file has, from the cached block read
    // from blockStart when the range lies inside it (read on first use); nullopt when
    // the range is not inside the block or the block cannot be read.
    std::optional<std::string_view> FromBlock(Block& block, std::int64_t blockStart,
                                              std::size_t blockSize, std::int64_t offset,
                                              std::size_t count) const;
    // From one of the two cached blocks when the range lies inside one.
    std::optional<std::string_view> Cached(std::int64_t offset, std::size_t count) const;

    UniqueFd fd_;
    std::int64_t size_ = -1;
    std::optional<FileIdentity> identity_;
    mutable Block head_, tail_, middle_;
    mutable std::int64_t middleStart_ = -1;
    mutable std::size_t middleSize_ = kMiddleSize;
    mutable std::int64_t expectedStart_ = -1;
    mutable std::size_t expectedSize_ = 0;
};

// Reads up to count bytes at offset into out (resized to what was read). False when the
// file cannot be opened or read; a short read at the end of the file is not a failure.
bool ReadAt(const std::filesystem::path& path, std::int64_t offset, std::size_t count,
            std::string& out);

// The same on a descriptor open for reading.
bool ReadAt(int fd, std::int64_t offset, std::size_t count, std::string& out);

// The change of one MP3 file's tags, made in one step: the file ends with all of it or with
// none of it.
struct TagChange {
    enum class Action { Keep, Write, Remove };
    Action v2 = Action::Keep;
    std::string v2Tag;  // the new ID3v2 tag as built, without padding
    Action v1 = Action::Keep;
    std::string v1Record;  // the new ID3v1 record, 128 bytes
    // A new ID3v2 tag that fits the old one's space is written there, when the bytes that
    // change lie within one page of the file.
    bool inPlace = false;
    // Zero bytes after a rebuilt tag's frames, room for later edits.
    std::size_t padding = 0;
};

// Makes the change in the file at path as it was read through file: where it stands, when
// every piece written lies within one page of the file (the kernel lets a kill end a write
// only between pages), otherwise by a rebuilt copy that replaces the file. A file changed
// since it was read is not touched (RunWrites names it). Without writes, the change is made
// at once by a writer of its own. Failed also when the file cannot be read as needed.
RunWrites::Status ChangeTags(const std::string& path, const Source& file, const TagChange& change,
                             RunWrites* writes = nullptr);

}  // namespace qv::mp3io
