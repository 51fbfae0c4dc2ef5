// Low-level file access for the tag classes: reads at 64-bit positions and the atomic
// rebuild of an MP3 file with a new head in front of (part of) its old content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::mp3io {

// Reads up to count bytes at offset into out (resized to what was read). False when the
// file cannot be opened or read; a short read at the end of the file is not a failure.
bool ReadAt(const std::filesystem::path& path, std::int64_t offset, std::size_t count,
            std::string& out);

// The same on a descriptor open for reading.
bool ReadAt(int fd, std::int64_t offset, std::size_t count, std::string& out);

// Rewrites the file as head followed by the file's bytes from keepFrom to its end. The new
// content goes to a temporary file in the same folder (never one that already exists),
// which takes the original's permission bits with the owner's write bit set and then
// replaces the original by rename. A symbolic link is followed; the link stays. On any
// failure the original is untouched, no temporary file remains, and false is returned.
bool RebuildFile(const std::filesystem::path& path, std::string_view head, std::int64_t keepFrom);

}  // namespace qv::mp3io
