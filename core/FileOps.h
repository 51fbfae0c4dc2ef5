// File-system facts and moves that the tools share, in 64-bit sizes, with moves that
// never replace an existing file and sameness decided by identity.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A file (not a folder) exists at path.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::filesystem::path& path);
// The owner's write bit is clear.
bool IsReadOnly(const std::filesystem::path& path);
// Sets the owner's write bit; false when that failed.
bool ClearReadOnly(const std::filesystem::path& path);
// Size in bytes, or -1 when the file cannot be opened for reading.
std::int64_t FileSizeOf(const std::filesystem::path& path);
// Time of the last change, nullopt when it cannot be read.
std::optional<std::time_t> FileChangeTime(const std::filesystem::path& path);

// The part of the name (after the last '/') from its last dot on, dot included; empty
// when the name has no dot. "page.html.bak" gives ".bak".
std::string ExtractFileExt(std::string_view path);
// The name after the last '/'.
std::string ExtractFileName(std::string_view path);
// The path up to and including the last '/' (empty when there is none).
std::string ExtractFilePath(std::string_view path);
// The path with its extension (as ExtractFileExt finds it) replaced by ext, or with ext
// appended when the name has none. "/a/page.html" and ".txt" give "/a/page.txt".
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// Membership of the extension sets, letter case ignored by the code page's rules.
bool InHtmlSet(std::string_view path);
bool InMp3Set(std::string_view path);

enum class MoveResult { Moved, TargetExists, Failed };
// Moves from to to without ever replacing an existing file at to.
// Takes plain strings: a renamer moves many files, and making a path object of a name costs
// more than the move's checks.
MoveResult MoveNoReplace(const std::string& from, const std::string& to);

// Whether two paths name the same file: equal paths, or the same device and inode.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv
