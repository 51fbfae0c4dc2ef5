// Reading a whole file as one text with CR LF line breaks, and writing it back in the
// file's own line-break style, replacing the file atomically.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class RunWrites;
struct FileIdentity;

// How the lines of a text end. Most files keep to one style; a file that mixes them also
// carries each line's own break, so that a rewrite gives back their breaks to the lines it
// did not change (SaveFileText).
class LineBreak {
  public:
    enum class Kind : std::uint8_t { CrLf, Lf, Cr };
    static const LineBreak CrLf, Lf, Cr;

    constexpr LineBreak() = default;
    constexpr explicit LineBreak(Kind kind) : kind_(kind) {}

    // The style of the file; for one of mixed styles, the style most of its lines end in.
    Kind Common() const { return kind_; }
    bool Mixed() const { return lines_ != nullptr; }
    // The common style alone, for a text whose lines are new (a conversion).
    LineBreak Plain() const { return LineBreak(kind_); }

    friend bool operator==(const LineBreak& a, const LineBreak& b) {
        return a.kind_ == b.kind_ && a.Mixed() == b.Mixed();
    }

    // Each line's break and a digest of its text, for a file of mixed styles (TextFile.cpp).
    struct Lines;
    const Lines* LinesOfMixedFile() const { return lines_.get(); }

  private:
    friend std::string TextFromBytes(std::string_view bytes, LineBreak* style);

    Kind kind_ = Kind::CrLf;
    std::shared_ptr<const Lines> lines_;
};

inline const LineBreak LineBreak::CrLf{LineBreak::Kind::CrLf};
inline const LineBreak LineBreak::Lf{LineBreak::Kind::Lf};
inline const LineBreak LineBreak::Cr{LineBreak::Kind::Cr};

// The file's bytes up to the first zero byte, split at CR LF, lone CR and lone LF and
// joined with CR LF after every line. style (when given) receives the style of the file's
// line breaks, Lf when it has none; for a file of mixed styles, the most common one and
// each line's own. Throws RunError "Cannot open file", also for a path that is not a
// regular file (it is opened without waiting on a pipe). identity (when given) receives
// what the file was when it was opened.
std::string LoadFileText(const std::filesystem::path& path, LineBreak* style = nullptr,
                         FileIdentity* identity = nullptr);
// The same for bytes already read.
std::string TextFromBytes(std::string_view bytes, LineBreak* style = nullptr);
// The length of the text TextFromBytes gives, worked out without making the text; textEnd,
// when given, receives where the text ends in the bytes (at the first zero byte, if any).
std::size_t TextLength(std::string_view bytes, std::size_t* textEnd = nullptr);

// Writes text (CR LF breaks) as the file's whole content in the given style, adding one
// final line break only when text is not empty and lacks it. With the style of a file of
// mixed styles, each line of text that the file held unchanged takes its own break again,
// a changed line the break of the line it replaces, and a new line the most common break
// (the lines are paired as a line diff pairs them). The file is replaced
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

// The bytes SaveFileText writes for text in the given style.
std::string TextFileBytes(std::string_view text, LineBreak style);

// The whole content of the regular file at path, zero bytes and all; nothing when it cannot be
// read or is no regular file.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// What ReadTextBytes found: a file to work on, one holding a zero byte (binary files are
// left alone by text tools; it was not read whole), or none that could be read.
enum class FileBytes { Text, Binary, Unreadable };
// identity (when given) receives what the file was when it was opened.
FileBytes ReadTextBytes(const std::filesystem::path& path, std::string& out,
                        FileIdentity* identity = nullptr);

// Room for the bytes of one file after another, for a tool that only looks at them: it grows
// to the largest file and is kept, and unlike a string's room it is never filled with zeros
// before the bytes are read into it.
class ByteBuffer {
  public:
    std::string_view View() const { return {data_.get(), size_}; }
    void Clear() { size_ = 0; }
    // Room for n more bytes after the ones held; Grow(k) then counts k of them as held.
    char* Room(std::size_t n);
    void Grow(std::size_t n) { size_ += n; }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// What ReadAndMeasure found besides the bytes: the time of the file's last change (from
// the file opened, so its path is not looked up again), and the text TextFromBytes would
// make of the bytes, measured as TextLength measures it.
struct MeasuredText {
    std::time_t changed;
    std::size_t length;  // TextLength
    std::size_t end;     // where the text ends in the bytes (at the first zero byte, if any)
};
// Reads the whole regular file at path into out, zero bytes and all, and measures its text
// on the way; nullopt when it cannot be opened or read, or is not a regular file.
std::optional<MeasuredText> ReadAndMeasure(const std::filesystem::path& path, ByteBuffer& out);

}  // namespace qv
