// Whole-file text reading and atomic writing. Files are read with plain POSIX calls in
// large blocks; a rewrite goes through the run's writer (RunWrites).
#include "core/TextFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/AtomicFile.h"
#include "core/RunError.h"
#include "core/RunWrites.h"

namespace qv {
namespace {

// Reads the whole regular file; false when it cannot be opened or read, or is not a regular
// file (a pipe or a device is opened without waiting for a writer, and refused).
bool ReadWhole(const std::filesystem::path& path, std::string& out, FileIdentity* identity) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (identity)
        *identity = FileIdentity::Of(st);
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

// The first CR or LF at or after p, end when there is none.
const char* NextBreak(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: the lines of most texts are a few dozen bytes long, too short
    // for a memchr call per line and kind of break to pay.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf))));
        if (bits != 0)
            return p + __builtin_ctz(bits);
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The number of CRs and LFs from p to end.
std::size_t CountBreaks(const char* p, const char* end) {
    std::size_t count = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        // Each byte of the sum counts the breaks at its place in up to 255 blocks of
        // sixteen; the sums are then added up across the bytes.
        const char* stop = p + std::min<std::ptrdiff_t>((end - p) / 16, 255) * 16;
        __m128i sums = _mm_setzero_si128();
        for (; p < stop; p += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            sums = _mm_sub_epi8(sums, _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)));
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    }
#endif
    for (; p < end; ++p)
        count += *p == '\r' || *p == '\n';
    return count;
}

// The first "\r\n" at or after p, end when there is none.
const char* NextCrLf(const char* p, const char* end) {
    for (;;) {
        p = NextBreak(p, end);
        if (p == end || (*p == '\r' && p + 1 < end && p[1] == '\n'))
            return p;
        ++p;
    }
}

}  // namespace

std::string LoadFileText(const std::filesystem::path& path, LineBreak* style,
                         FileIdentity* identity) {
    std::string data;
    if (!ReadWhole(path, data, identity))
        throw RunError::CannotOpen(path);
    return TextFromBytes(data, style);
}

std::string TextFromBytes(std::string_view data, LineBreak* style) {
    if (const void* zero = std::memchr(data.data(), 0, data.size()))
        data =
            data.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    LineBreak found = LineBreak::Lf;
    bool seen = false;
    // Each line break grows by a byte at most, and the last line may get one of two: room
    // for that from the start, so the text is never copied while it grows. Room that a
    // file of CR LF breaks leaves unused is never touched, and costs no memory.
    const char* p = data.data();
    const char* end = p + data.size();
    std::string text;
    text.reserve(data.size() + CountBreaks(p, end) + 2);
    while (p < end) {
        const char* q = NextBreak(p, end);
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

namespace {

// The bytes SaveFileText writes for a text, made piece by piece: a text of a gigabyte in
// another line-break style is never copied whole.
class TextBytes {
  public:
    // raw: the bytes as they are, with no final line break added.
    TextBytes(std::string_view text, LineBreak style, bool raw = false)
        : text_(text), style_(style) {
        lineBreak_ = style == LineBreak::CrLf ? "\r\n" : style == LineBreak::Lf ? "\n" : "\r";
        const bool endsWithBreak = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
        if (raw || text.empty() || endsWithBreak)
            finalBreak_ = {};
        else
            finalBreak_ = lineBreak_;
    }

    // The number of bytes written.
    std::size_t Size() const {
        std::size_t size = text_.size() + finalBreak_.size();
        if (style_ != LineBreak::CrLf) {
            for (std::size_t at = 0; (at = text_.find("\r\n", at)) != std::string_view::npos;
                 at += 2)
                --size;
        }
        return size;
    }

    // Hands the bytes to sink (a callable taking a string_view, false to stop) in order;
    // false when sink stopped.
    template <typename Sink>
    bool ForEach(Sink&& sink) const {
        if (style_ == LineBreak::CrLf)
            return sink(text_) && sink(finalBreak_);
        static constexpr std::size_t kPiece = 1 << 20;
        std::string piece;
        piece.reserve(kPiece + 2);
        const char br = lineBreak_[0];
        std::size_t start = 0;
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        while (start < text_.size()) {
            const char* at = NextCrLf(begin + start, end);
            const std::size_t crlf =
                at == end ? std::string_view::npos : static_cast<std::size_t>(at - begin);
            const std::size_t stop = crlf == std::string_view::npos ? text_.size() : crlf;
            const std::string_view line = text_.substr(start, stop - start);
            if (line.size() >= kPiece) {
                // A long line goes as it stands, never copied.
                if (!sink(std::string_view(piece)) || !sink(line))
                    return false;
                piece.clear();
            } else {
                piece.append(line);
            }
            if (crlf != std::string_view::npos)
                piece += br;
            start = crlf == std::string_view::npos ? text_.size() : crlf + 2;
            if (piece.size() >= kPiece) {
                if (!sink(std::string_view(piece)))
                    return false;
                piece.clear();
            }
        }
        return sink(std::string_view(piece)) && sink(finalBreak_);
    }

  private:
    std::string_view text_;
    LineBreak style_;
    std::string_view lineBreak_;
    std::string_view finalBreak_;
};

// Whether the regular file at path holds exactly the bytes given.
bool HoldsBytes(const std::filesystem::path& path, const TextBytes& bytes) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) != bytes.Size())
        return false;
    std::string block;
    return bytes.ForEach([&](std::string_view want) {
        while (!want.empty()) {
            block.resize(std::min<std::size_t>(want.size(), 1 << 20));
            const ssize_t n = ::read(fd.get(), block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || std::memcmp(block.data(), want.data(), static_cast<std::size_t>(n)) != 0)
                return false;
            want.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    });
}

// Whether current is exactly the bytes given.
bool SameBytes(std::string_view current, const TextBytes& bytes) {
    return bytes.ForEach([&](std::string_view want) {
        if (current.substr(0, want.size()) != want)
            return false;
        current.remove_prefix(want.size());
        return true;
    }) && current.empty();
}

bool WriteBytes(int fd, const TextBytes& bytes) {
    return bytes.ForEach([fd](std::string_view piece) { return WriteAll(fd, piece); });
}

// Replaces the file by the bytes, unless it holds them already: an unchanged file keeps its
// inode, its hard links and its time.
void ReplaceWith(const std::filesystem::path& path, const TextBytes& bytes, RunWrites* writes,
                 const std::string* current, const FileIdentity* read) {
    if (current ? SameBytes(*current, bytes) : HoldsBytes(path, bytes))
        return;
    // Without the run's writer, a writer of its own puts the file in place at once.
    std::optional<RunWrites> own;
    if (!writes)
        writes = &own.emplace();
    std::optional<FileIdentity> before;
    if (read)
        before = *read;
    const auto status =
        writes->Replace(path.string(), before, [&](int fd) { return WriteBytes(fd, bytes); });
    switch (status) {
        case RunWrites::Status::Ok:
        case RunWrites::Status::Failed:
            break;
        case RunWrites::Status::CannotCreate:
            throw RunError::CannotCreate(path);
        case RunWrites::Status::WriteFailed:
            throw RunError::StreamWrite();
    }
    if (own) {
        own->End();
        if (!own->TakeFailures().empty())
            throw RunError::CannotCreate(path);
    }
}

}  // namespace

void SaveFileText(const std::filesystem::path& path, std::string_view text, LineBreak style,
                  RunWrites* writes, const std::string* current, const FileIdentity* read) {
    ReplaceWith(path, TextBytes(text, style), writes, current, read);
}

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes) {
    ReplaceWith(path, TextBytes(bytes, LineBreak::CrLf, /*raw=*/true), nullptr, nullptr, nullptr);
}

bool HoldsText(const std::filesystem::path& path, std::string_view text, LineBreak style) {
    return HoldsBytes(path, TextBytes(text, style));
}

bool WriteText(int fd, std::string_view text, LineBreak style) {
    return WriteBytes(fd, TextBytes(text, style));
}

FileBytes ReadTextBytes(const std::filesystem::path& path, std::string& out,
                        FileIdentity* identity) {
    out.clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileBytes::Unreadable;
    if (identity)
        *identity = FileIdentity::Of(st);
    // Read in blocks, each looked at for a zero byte at once: a binary file is known by its
    // first block, and a large one is never read whole.
    constexpr std::size_t kBlock = 1 << 16;
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        const std::size_t used = out.size();
        out.resize(used + kBlock);
        const ssize_t n = ::read(fd.get(), out.data() + used, kBlock);
        if (n < 0 && errno == EINTR) {
            out.resize(used);
            continue;
        }
        out.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0)
            return FileBytes::Unreadable;
        if (n == 0)
            return FileBytes::Text;
        if (std::memchr(out.data() + used, 0, static_cast<std::size_t>(n)))
            return FileBytes::Binary;
    }
}

}  // namespace qv
