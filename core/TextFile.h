// Reading a whole file as one text with CR LF line breaks, and writing it back in the
// file's own line-break style, replacing the file atomically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

class RunWrites;
struct FileIdentity;

enum class LineBreak { CrLf, Lf, Cr };

// The file's bytes up to the first zero byte, split at CR LF, lone CR and lone LF and
// joined with CR LF after every line. style (when given) receives the style of the
// file's first line break, Lf when it has none. Throws RunError "Cannot open file", also
// for a path that is not a regular file (it is opened without waiting on a pipe). identity
// (when given) receives what the file was when it was opened.
std::string LoadFileText(const std::filesystem::path& path, LineBreak* style = nullptr,
                         FileIdentity* identity = nullptr);
// The same for bytes already read.
std::string TextFromBytes(std::string_view bytes, LineBreak* style = nullptr);

// Writes text (CR LF breaks) as the file's whole content in the given style, adding one
// final line break only when text is not empty and lacks it. The file is replaced
// atomically (a new inode, which the file's other hard links do not share), keeps its owner,
// permission bits and extended attributes, and a symbolic link is followed (the link kept).
// A file that already holds those bytes is not written at all. Throws RunError "Cannot
// create file" (also for a path that is a device or a pipe, which is never replaced) or
// "Stream write error" and leaves the old file whole. The change goes through the run's
// writer (at once without one), which names the file among its failures when it could not be
// made (see RunWrites). current, when given, is what the file held when it was read: it is
// compared instead of reading the file again; read is what the file was then, and a file
// changed since is not replaced.
void SaveFileText(const std::filesystem::path& path, std::string_view text,
                  LineBreak style = LineBreak::CrLf, RunWrites* writes = nullptr,
                  const std::string* current = nullptr, const FileIdentity* read = nullptr);

// Replaces the file at path by the bytes given, atomically (same guarantees as above).
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// The steps of SaveFileText for a caller that names the file itself: whether the regular
// file at path already holds the bytes SaveFileText would write, and writing those bytes to
// an open file (false on a write error).
bool HoldsText(const std::filesystem::path& path, std::string_view text, LineBreak style);
bool WriteText(int fd, std::string_view text, LineBreak style);

// What ReadTextBytes found: a file to work on, one holding a zero byte (binary files are
// left alone by text tools; it was not read whole), or none that could be read.
enum class FileBytes { Text, Binary, Unreadable };
// identity (when given) receives what the file was when it was opened.
FileBytes ReadTextBytes(const std::filesystem::path& path, std::string& out,
                        FileIdentity* identity = nullptr);

}  // namespace qv
