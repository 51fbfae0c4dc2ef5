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
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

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

struct LineBreak::Lines {
    std::vector<Kind> breaks;           // one for each line of the text
    std::vector<std::uint64_t> digest;  // the same
};

namespace {

using BreakKind = LineBreak::Kind;

std::uint64_t LineDigest(std::string_view line) {
    return std::hash<std::string_view>{}(line);
}

// The digests of the lines of a text with CR LF breaks; a last line without its break
// counts too.
std::vector<std::uint64_t> LineDigests(std::string_view text) {
    std::vector<std::uint64_t> digests;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t crlf = text.find("\r\n", start);
        const std::size_t stop = crlf == std::string_view::npos ? text.size() : crlf;
        digests.push_back(LineDigest(text.substr(start, stop - start)));
        start = crlf == std::string_view::npos ? text.size() : crlf + 2;
    }
    return digests;
}

}  // namespace

std::string TextFromBytes(std::string_view data, LineBreak* style) {
    if (const void* zero = std::memchr(data.data(), 0, data.size()))
        data =
            data.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - data.data()));
    BreakKind first = BreakKind::Lf;
    std::size_t lines = 0;  // the lines ended so far
    // Each line's break, kept only once a second style has turned up.
    std::vector<BreakKind> breaks;
    bool mixed = false;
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
        BreakKind here = *q == '\n' ? BreakKind::Lf : BreakKind::Cr;
        if (*q == '\r' && q + 1 < end && q[1] == '\n') {
            here = BreakKind::CrLf;
            ++q;
        }
        if (lines == 0) {
            first = here;
        } else if (here != first && !mixed) {
            mixed = true;
            breaks.assign(lines, first);
        }
        if (mixed)
            breaks.push_back(here);
        ++lines;
        text += "\r\n";
        p = q + 1;
    }
    if (style) {
        *style = LineBreak(first);
        if (mixed) {
            // The most common style is the file's; a line added or a last line without a
            // break gets it.
            std::size_t count[3] = {};
            for (BreakKind kind : breaks)
                ++count[static_cast<int>(kind)];
            for (BreakKind kind : {BreakKind::CrLf, BreakKind::Lf, BreakKind::Cr}) {
                if (count[static_cast<int>(kind)] > count[static_cast<int>(style->kind_)])
                    style->kind_ = kind;
            }
            auto lines = std::make_shared<LineBreak::Lines>();
            lines->digest = LineDigests(text);
            breaks.resize(lines->digest.size(), style->kind_);
            lines->breaks = std::move(breaks);
            style->lines_ = std::move(lines);
        }
    }
    return text;
}

namespace {

// Counts the line breaks (every CR and LF) and the CR LF pairs from p on, W bytes at a time,
// in groups of up to 255 steps; stops before the last byte, which has no byte after it to
// pair with, and before the group that holds a zero byte. Returns where it stopped. Written
// with the compiler's vector types, so one text serves SSE2 and AVX2.
typedef char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Counts16 __attribute__((vector_size(16)));
typedef char Bytes32 __attribute__((vector_size(32)));
typedef unsigned char Counts32 __attribute__((vector_size(32)));

template <typename Bytes, typename Counts>
[[gnu::always_inline]] inline const char* CountBreakBytes(const char* p, const char* end,
                                                          std::size_t& breaks, std::size_t& pairs) {
    constexpr std::ptrdiff_t W = sizeof(Bytes);
    while (end - p > W) {
        const char* stop = p + std::min<std::ptrdiff_t>((end - p - 1) / W, 255) * W;
        Counts breakSums{}, pairSums{};
        Bytes zeros{};
        for (const char* q = p; q < stop; q += W) {
            // Each byte is compared as a CR and, one place on, as an LF.
            Bytes c, n;
            std::memcpy(&c, q, W);
            std::memcpy(&n, q + 1, W);
            const Bytes isCr = c == '\r';
            zeros |= c == 0;
            breakSums -= reinterpret_cast<Counts>(isCr | (c == '\n'));
            pairSums -= reinterpret_cast<Counts>(isCr & (n == '\n'));
        }
        unsigned char anyZero = 0;
        for (std::ptrdiff_t i = 0; i < W; ++i)
            anyZero |= static_cast<unsigned char>(zeros[i]);
        if (anyZero)
            break;
        // Each byte of a sum counts at its place in up to 255 steps.
        for (std::ptrdiff_t i = 0; i < W; ++i) {
            breaks += breakSums[i];
            pairs += pairSums[i];
        }
        p = stop;
    }
    return p;
}

const char* CountBreakBytes16(const char* p, const char* end, std::size_t& breaks,
                              std::size_t& pairs) {
    return CountBreakBytes<Bytes16, Counts16>(p, end, breaks, pairs);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] const char* CountBreakBytes32(const char* p, const char* end,
                                                      std::size_t& breaks, std::size_t& pairs) {
    return CountBreakBytes<Bytes32, Counts32>(p, end, breaks, pairs);
}
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

namespace {

// TextLength's count of a text's bytes, taken piece by piece as the bytes come in.
class BreakCount {
  public:
    // Counts what it can of the bytes from where it stands on (all but the last byte, which
    // waits for the byte after it), many bytes at a time.
    void Ahead(std::string_view bytes) {
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
#if defined(__x86_64__)
        const char* p = kHasAvx2 ? CountBreakBytes32(begin + at_, end, breaks_, pairs_)
                                 : CountBreakBytes16(begin + at_, end, breaks_, pairs_);
#else
        const char* p = CountBreakBytes16(begin + at_, end, breaks_, pairs_);
#endif
        at_ = static_cast<std::size_t>(p - begin);
    }

    // The length of the text once all the bytes are in; textEnd as TextLength has it.
    std::size_t Length(std::string_view bytes, std::size_t* textEnd) {
        Ahead(bytes);
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const char* p = begin + at_;
        for (; p < end && *p != '\0'; ++p) {
            breaks_ += *p == '\r' || *p == '\n';
            pairs_ += *p == '\r' && p + 1 < end && p[1] == '\n';
        }
        if (textEnd)
            *textEnd = static_cast<std::size_t>(p - begin);
        if (p == begin)
            return 0;
        // Every CR or LF is a break of two characters, but a CR LF is one break of the same
        // two; a last line without a break gets one.
        const bool lastBroken = p[-1] == '\r' || p[-1] == '\n';
        return static_cast<std::size_t>(p - begin) + breaks_ - 2 * pairs_ + (lastBroken ? 0 : 2);
    }

  private:
    std::size_t at_ = 0;  // the bytes before this are counted
    std::size_t breaks_ = 0, pairs_ = 0;
};

}  // namespace

std::size_t TextLength(std::string_view data, std::size_t* textEnd) {
    return BreakCount().Length(data, textEnd);
}

namespace {

// Pairs the equal lines of two texts, given as digests, as a line diff does (Myers' greedy
// algorithm, which takes time and memory in the number of changed lines): pairs receives
// (old line, new line) for each line kept, first line last. False when more than maxEdits
// lines were added or removed.
bool PairEqualLines(const std::uint64_t* a, std::size_t n, const std::uint64_t* b, std::size_t m,
                    std::size_t maxEdits, std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    const auto limit = static_cast<std::ptrdiff_t>(std::min(maxEdits, n + m));
    const std::ptrdiff_t offset = limit + 1;
    // v[k + offset]: the furthest old line reached on diagonal k (old - new = k).
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * limit + 3), 0);
    std::vector<std::vector<std::ptrdiff_t>> trace;  // v after each round, diagonals -d..d
    const auto N = static_cast<std::ptrdiff_t>(n), M = static_cast<std::ptrdiff_t>(m);
    for (std::ptrdiff_t d = 0; d <= limit; ++d) {
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])
                                   ? v[k + 1 + offset]
                                   : v[k - 1 + offset] + 1;
            std::ptrdiff_t y = x - k;
            while (x < N && y < M && a[x] == b[y])
                ++x, ++y;
            v[k + offset] = x;
            if (x < N || y < M)
                continue;
            // Found: walk back through the rounds, collecting the diagonal runs.
            const auto collect = [&](std::ptrdiff_t toX, std::ptrdiff_t toY) {
                while (x > toX && y > toY) {
                    --x, --y;
                    pairs.emplace_back(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                }
            };
            for (std::ptrdiff_t e = d; e > 0; --e) {
                const std::vector<std::ptrdiff_t>& before = trace[static_cast<std::size_t>(e - 1)];
                const auto at = [&](std::ptrdiff_t diagonal) {
                    return before[static_cast<std::size_t>(diagonal + e - 1)];
                };
                const std::ptrdiff_t kk = x - y;
                const bool down = kk == -e || (kk != e && at(kk - 1) < at(kk + 1));
                const std::ptrdiff_t fromK = down ? kk + 1 : kk - 1;
                const std::ptrdiff_t fromX = at(fromK);
                collect(fromX, fromX - fromK);
                x = fromX;
                y = fromX - fromK;
            }
            collect(0, 0);
            return true;
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    return false;
}

// The breaks of the lines of a new text that replaces a file of mixed styles: a line the
// file held keeps its break; the lines of a changed stretch take the breaks of the lines
// they replace, one for one, and lines beyond those the file's common style.
std::vector<BreakKind> RestoredBreaks(std::string_view text, const LineBreak& style) {
    const LineBreak::Lines& old = *style.LinesOfMixedFile();
    const std::vector<std::uint64_t> now = LineDigests(text);
    std::vector<BreakKind> breaks(now.size(), style.Common());
    const std::size_t n = old.digest.size(), m = now.size();
    // The unchanged lines at the start and at the end are paired at once.
    std::size_t head = 0;
    while (head < n && head < m && old.digest[head] == now[head]) {
        breaks[head] = old.breaks[head];
        ++head;
    }
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && old.digest[n - 1 - tail] == now[m - 1 - tail]) {
        breaks[m - 1 - tail] = old.breaks[n - 1 - tail];
        ++tail;
    }
    // Between them, the lines a diff pairs; edits beyond a thousand lines (fewer in a very
    // long file) would cost more time than their breaks are worth, and the stretch is then
    // taken as one change.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const std::size_t oldCount = n - head - tail, newCount = m - head - tail;
    const std::size_t maxEdits = std::min<std::size_t>(1000, 50'000'000 / (n + m + 1) + 1);
    if (!PairEqualLines(old.digest.data() + head, oldCount, now.data() + head, newCount, maxEdits,
                        pairs))
        pairs.clear();
    pairs.emplace(pairs.begin(), oldCount, newCount);  // the end of the stretch: a pair too
    std::size_t oldAt = 0, newAt = 0;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        const auto [oldLine, newLine] = *it;
        for (std::size_t i = 0; newAt + i < newLine; ++i) {
            if (oldAt + i < oldLine)
                breaks[head + newAt + i] = old.breaks[head + oldAt + i];
        }
        if (newLine < newCount)
            breaks[head + newLine] = old.breaks[head + oldLine];
        oldAt = oldLine + 1;
        newAt = newLine + 1;
    }
    return breaks;
}

// The bytes of a text with each line's own break (CR LF, LF or CR).
std::string WithBreaks(std::string_view text, const std::vector<BreakKind>& breaks,
                       bool finalBreak) {
    std::string out;
    out.reserve(text.size() + 2);
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
        const std::size_t crlf = text.find("\r\n", start);
        const std::size_t stop = crlf == std::string_view::npos ? text.size() : crlf;
        out.append(text, start, stop - start);
        if (crlf != std::string_view::npos || finalBreak) {
            const BreakKind kind = breaks[line];
            out += kind == BreakKind::CrLf ? "\r\n" : kind == BreakKind::Lf ? "\n" : "\r";
        }
        start = crlf == std::string_view::npos ? text.size() : crlf + 2;
    }
    return out;
}

}  // namespace

namespace {

// The bytes SaveFileText writes for a text, made piece by piece: a text of a gigabyte in
// another line-break style is never copied whole.
class TextBytes {
  public:
    // raw: the bytes as they are, with no final line break added.
    TextBytes(std::string_view text, const LineBreak& style, bool raw = false)
        : text_(text), style_(style.Common()) {
        lineBreak_ = style_ == BreakKind::CrLf ? "\r\n" : style_ == BreakKind::Lf ? "\n" : "\r";
        const bool endsWithBreak = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
        if (raw || text.empty() || endsWithBreak)
            finalBreak_ = {};
        else
            finalBreak_ = lineBreak_;
        if (style.Mixed() && !raw) {
            // A file of mixed styles is rare: its bytes are made whole, and written as
            // they are.
            mixed_ = WithBreaks(text, RestoredBreaks(text, style), !finalBreak_.empty());
            text_ = mixed_;
            style_ = BreakKind::CrLf;
            finalBreak_ = {};
        }
    }

    // The number of bytes written.
    std::size_t Size() const {
        std::size_t size = text_.size() + finalBreak_.size();
        if (style_ != BreakKind::CrLf) {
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
        if (style_ == BreakKind::CrLf)
            return sink(text_) && sink(finalBreak_);
        static constexpr std::size_t kPiece = 1 << 18;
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

    TextBytes(const TextBytes&) = delete;
    TextBytes& operator=(const TextBytes&) = delete;

  private:
    std::string_view text_;
    BreakKind style_;
    std::string_view lineBreak_;
    std::string_view finalBreak_;
    std::string mixed_;  // the bytes of a text of mixed styles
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
    WriterOrOwn writer(writes);
    std::optional<FileIdentity> before;
    if (read)
        before = *read;
    const auto status =
        writer->Replace(path.string(), before, [&](int fd) { return WriteBytes(fd, bytes); });
    switch (status) {
        case RunWrites::Status::Ok:
        case RunWrites::Status::Failed:
            break;
        case RunWrites::Status::CannotCreate:
            throw RunError::CannotCreate(path);
        case RunWrites::Status::WriteFailed:
            throw RunError::StreamWrite();
    }
    if (!writer.Finish().empty())
        throw RunError::CannotCreate(path);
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

std::string TextFileBytes(std::string_view text, LineBreak style) {
    const TextBytes bytes(text, style);
    std::string out;
    out.reserve(bytes.Size());
    bytes.ForEach([&](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

std::optional<std::string> ReadFileBytes(const std::filesystem::path& path) {
    std::string bytes;
    if (!ReadWhole(path, bytes, nullptr))
        return std::nullopt;
    return bytes;
}

namespace {

// A string as ReadInto fills it.
class StringRoom {
  public:
    explicit StringRoom(std::string& s) : s_(s) {}
    void Clear() { s_.clear(); }
    void Reserve(std::size_t n) { s_.reserve(n); }
    std::size_t Size() const { return s_.size(); }
    char* Room(std::size_t n) {
        held_ = s_.size();
        s_.resize(held_ + n);
        return s_.data() + held_;
    }
    void Grow(std::size_t n) { s_.resize(held_ + n); }

  private:
    std::string& s_;
    std::size_t held_ = 0;
};

// A ByteBuffer as ReadInto fills it.
class BufferRoom {
  public:
    explicit BufferRoom(ByteBuffer& b) : b_(b) {}
    void Clear() { b_.Clear(); }
    void Reserve(std::size_t n) { b_.Room(n); }
    std::size_t Size() const { return b_.View().size(); }
    char* Room(std::size_t n) { return b_.Room(n); }
    void Grow(std::size_t n) { b_.Grow(n); }

  private:
    ByteBuffer& b_;
};

// Reads the file at path into out; with findZero, a zero byte ends the reading (Binary).
// After the first block, the rest comes in reads of up to piece bytes, and afterRead is
// called after each read.
template <typename Out, typename AfterRead>
FileBytes ReadInto(const std::filesystem::path& path, Out out, bool findZero, std::size_t piece,
                   struct stat* opened, AfterRead&& afterRead) {
    out.Clear();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileBytes::Unreadable;
    if (opened)
        *opened = st;
    // The first block is read and looked at for a zero byte alone: a binary file is known by
    // it, and a large one is never read whole. The rest of a text then comes in one read,
    // into room made for it at the start, so the bytes are never moved.
    constexpr std::size_t kBlock = 1 << 16;
    const auto size = static_cast<std::size_t>(st.st_size);
    out.Reserve(std::max(size, kBlock) + kBlock);
    // Without a zero byte to look for, the first read is a piece like the others.
    std::size_t want = findZero ? kBlock : std::min(std::max(size, kBlock), piece);
    for (;;) {
        char* room = out.Room(want);
        const ssize_t n = ::read(fd.get(), room, want);
        if (n < 0 && errno == EINTR) {
            out.Grow(0);
            continue;
        }
        out.Grow(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0)
            return FileBytes::Unreadable;
        if (n == 0)
            return FileBytes::Text;
        if (findZero && std::memchr(room, 0, static_cast<std::size_t>(n)))
            return FileBytes::Binary;
        afterRead();
        // A file that grew since it was looked at is read on in blocks.
        want = out.Size() < size ? std::min(size - out.Size(), piece) : kBlock;
    }
}

}  // namespace

char* ByteBuffer::Room(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(size_ + n, capacity_ + capacity_ / 2);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

FileBytes ReadTextBytes(const std::filesystem::path& path, std::string& out,
                        FileIdentity* identity) {
    struct stat st {};
    const FileBytes found = ReadInto(path, StringRoom(out), true, SIZE_MAX, &st, [] {});
    if (identity && found != FileBytes::Unreadable)
        *identity = FileIdentity::Of(st);
    return found;
}

std::optional<MeasuredText> ReadAndMeasure(const std::filesystem::path& path, ByteBuffer& out) {
    // The bytes are counted a piece at a time, as each read brings them in and they are
    // still in the processor's cache.
    constexpr std::size_t kPiece = 1 << 18;
    MeasuredText measured{};
    BreakCount count;
    struct stat st {};
    if (ReadInto(path, BufferRoom(out), false, kPiece, &st, [&] { count.Ahead(out.View()); }) !=
        FileBytes::Text)
        return std::nullopt;
    measured.changed = st.st_mtime;
    measured.length = count.Length(out.View(), &measured.end);
    return measured;
}

}  // namespace qv
