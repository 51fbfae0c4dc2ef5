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

// Rewrites the file as head followed by the file's bytes from keepFrom to its end, unless
// the file already holds exactly that. The new content goes through AtomicFile: it takes
// the original's owner, permission bits (with the owner's write bit set) and extended
// attributes and then replaces the original by rename. A symbolic link is followed; the link stays.
// On any failure the original is untouched, no temporary file remains, and false is returned.
// With a group, the new content replaces the original at the group's flush (see CommitGroup).
bool RebuildFile(const std::filesystem::path& path, std::string_view head, std::int64_t keepFrom,
                 CommitGroup* group = nullptr);

}  // namespace qv::mp3io
