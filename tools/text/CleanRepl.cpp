// The three passes of the cleaner and replacer. Each walks the text once and builds its
// result in one output string, so the work grows with the text's length only: replaced
// stretches are appended once, searches that a later position would repeat are remembered,
// and plain stretches are copied in blocks.
#include "tools/text/CleanRepl.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/IniFile.h"
#include "core/TextFile.h"
#include "core/TextScan.h"

namespace qv {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Events run only inside RunControl::tick(), so the options cannot change between two
// ticks: the passes tick once per block of positions and read the check boxes again
// after each tick, which is the same as reading them at every position.
constexpr std::size_t kBlock = 1024;

using ByteSet = std::array<bool, 256>;

inline unsigned char Byte(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]);
}

// Whether the text at pos begins with needle (ASCII, lower case), letter case ignored. For
// an ASCII needle this is exactly SameTextAt in either code page (ASCII pairs only with
// ASCII), without the call: the passes ask it at every "<".
inline bool AsciiAt(std::string_view text, std::size_t pos, std::string_view needle) {
    if (pos > text.size() || text.size() - pos < needle.size())
        return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        if (AsciiLower(Byte(text, pos + k)) != static_cast<unsigned char>(needle[k]))
            return false;
    }
    return true;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string AsciiLowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    return out;
}

// A marker typed by the user, matched at a position ignoring letter case.
class Marker {
  public:
    explicit Marker(std::string text)
        : text_(std::move(text)), ascii_(IsAscii(text_)), lower_(AsciiLowerCopy(text_)) {}
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    bool At(std::string_view t, std::size_t pos) const {
        return ascii_ ? AsciiAt(t, pos, lower_) : SameTextAt(t, pos, text_);
    }

  private:
    std::string text_;
    bool ascii_;
    std::string lower_;
};

// Eight bytes at a time, for the stretches where nothing can happen: BytesEqual gives the
// high bit of every byte of x that equals b (exactly: no carry crosses a byte).
constexpr bool kSwar = std::endian::native == std::endian::little;
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

inline std::uint64_t Load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t BytesEqual(std::uint64_t x, unsigned char b) {
    const std::uint64_t y = x ^ (kOnes * b);
    return ~(((y & kLow7) + kLow7) | y) & kHigh;
}

// Marks the bytes that may begin a match of needle when letter case is ignored. A
// character outside ASCII may pair with one of another first byte, so every byte from
// 0x80 up is marked for it; ASCII only ever pairs with ASCII.
void MarkFirstBytes(ByteSet& set, std::string_view needle) {
    if (needle.empty())
        return;
    const auto b = static_cast<unsigned char>(needle[0]);
    if (b >= 0x80) {
        std::fill(set.begin() + 0x80, set.end(), true);
        return;
    }
    set[b] = true;
    if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')
        set[b ^ 0x20] = true;
}

// ---- Common pass ----

struct CommonFlags {
    bool remove, fromBeginning, fromBodyStart, toEnd, toBodyEnd, inclusive, replaceAll;
    bool operator==(const CommonFlags&) const = default;
};

CommonFlags ReadCommonFlags(const CleanReplOptions& o) {
    return {o.remove,    o.fromBeginning, o.fromBodyStart, o.toEnd,
            o.toBodyEnd, o.inclusive,     o.replaceAll};
}

// The Common pass's walk. The text as it stands at any moment is `done` followed by
// text[copied..]: a replacement under "Replace All" appends the stretch before the range
// and the replacement to `done` and goes on after them, so no replacement copies the text.
// Positions named a and e are positions of that current text.
class CommonWalk {
  public:
    CommonWalk(std::string_view text, const CleanReplOptions& options, RunControl& run)
        : text_(text),
          options_(options),
          run_(run),
          s1_(options.startMarker),
          s2_(options.endMarker),
          r_(options.replacement),
          nextGt_(text, ">") {
        const std::size_t n = text.size();
        // "To the end" ends the range before the text's final line break, which stays.
        endBeforeBreak_ = n >= 2 && text.substr(n - 2) == "\r\n" ? n - 2 : n;
    }

    std::string Run() {
        const std::size_t n = text_.size();
        std::size_t q = 0;  // the walk's position, in the original text
        CommonFlags f{};
        ByteSet candidates{};
        bool haveFlags = false;
        // The last position is not examined.
        while (q + 1 < n) {
            run_.tick();
            const CommonFlags now = ReadCommonFlags(options_);
            if (!haveFlags || !(now == f)) {
                f = now;
                haveFlags = true;
                candidates = Candidates(f);
            }
            const std::size_t blockEnd = std::min(n - 1, q + kBlock);
            // Away from the candidates nothing changes: the first position of a block is
            // examined whole, the rest only where a marker or a body tag may begin.
            bool examine = true;
            while (q < blockEnd) {
                if (!examine) {
                    while (q < blockEnd && !candidates[Byte(text_, q)])
                        ++q;
                    if (q >= blockEnd)
                        break;
                }
                examine = false;
                switch (Step(q, f)) {
                    case Outcome::Next:
                        ++q;
                        break;
                    case Outcome::Resume:
                        q = copied_;
                        examine = true;
                        break;
                    case Outcome::Finished:
                        return std::move(result_);
                }
            }
        }
        if (copied_ == 0 && done_.empty())
            return std::string(text_);
        done_.append(text_.substr(copied_));
        return std::move(done_);
    }

  private:
    enum class Outcome { Next, Resume, Finished };

    ByteSet Candidates(const CommonFlags& f) const {
        ByteSet set{};
        if (!f.fromBeginning && !f.fromBodyStart)
            MarkFirstBytes(set, s1_.text());
        if (!f.toEnd && !f.toBodyEnd)
            MarkFirstBytes(set, s2_.text());
        if (f.fromBodyStart || f.toBodyEnd)
            set['<'] = true;
        return set;
    }

    // Current-text position of an original position at or after copied_, and back.
    std::size_t Cur(std::size_t q) const { return q - copied_ + done_.size(); }
    std::size_t Orig(std::size_t x) const { return x - done_.size() + copied_; }

    // The stretch [x, y) of the current text.
    std::string Current(std::size_t x, std::size_t y) const {
        std::string s;
        const std::size_t d = done_.size();
        if (x < d) {
            s.append(done_, x, std::min(y, d) - x);
            x = d;
        }
        if (y > x)
            s.append(text_.substr(Orig(x), y - x));
        return s;
    }

    Outcome Step(std::size_t q, const CommonFlags& f) {
        const std::size_t p = Cur(q);
        const bool startFromMarker = !f.fromBeginning && !f.fromBodyStart;
        const bool endFromMarker = !f.toEnd && !f.toBodyEnd;
        if (f.fromBeginning) {
            a_ = 0;
            aFromBeginning_ = true;
        }
        if (f.fromBodyStart && AsciiAt(text_, q, "<body")) {
            // The range starts after the ">" that closes the tag; the tag stays.
            const std::size_t gt = nextGt_.From(q);
            if (gt != npos) {
                a_ = Cur(gt + 1);
                aFromBeginning_ = false;
            }
        }
        if (f.toEnd) {
            e_ = Cur(endBeforeBreak_);
            eFromEnd_ = true;
        }
        if (f.toBodyEnd && a_ != npos && a_ < p && AsciiAt(text_, q, "</body>")) {
            e_ = p;
            eFromEnd_ = false;
        }
        // An empty start marker marks nothing (the check before the run asks for one).
        // A later start marker before the end replaces an earlier one.
        if (startFromMarker && !s1_.empty() && s1_.At(text_, q)) {
            a_ = p;
            aFromBeginning_ = false;
        }
        const std::size_t s = startFromMarker ? s1_.size() : 0;
        const std::size_t t = endFromMarker ? s2_.size() : 0;
        // Without "Inclusive" an end marker that overlaps the start marker would leave a
        // range running backwards; such an end is not taken.
        if (endFromMarker && !s2_.empty() && a_ != npos && a_ < p && (f.inclusive || p >= a_ + s) &&
            s2_.At(text_, q)) {
            e_ = p + s2_.size();
            eFromEnd_ = false;
        }
        // With an empty end marker the range is the start marker alone: a plain search.
        if (endFromMarker && s2_.empty() && a_ != npos) {
            e_ = a_ + s;
            eFromEnd_ = false;
        }
        if (a_ == npos || e_ == npos)
            return Outcome::Next;
        const std::size_t rs = f.inclusive ? a_ : a_ + s;
        const std::size_t re = f.inclusive ? e_ : e_ - t;
        if (rs > re)
            return Outcome::Next;  // a start after the end: no range here
        return Operate(rs, re, f);
    }

    Outcome Operate(std::size_t rs, std::size_t re, const CommonFlags& f) {
        const std::size_t length = done_.size() + (text_.size() - copied_);
        if (!f.remove) {
            // Leave keeps exactly the range.
            result_ = Current(rs, re);
            return Outcome::Finished;
        }
        // A range from the beginning or to the end can occur only once; resuming after
        // it would make the same range again at the next position.
        const bool onceOnly = aFromBeginning_ || eFromEnd_;
        if (!f.replaceAll || onceOnly || rs < done_.size()) {
            if (rs >= done_.size()) {
                const std::size_t from = Orig(rs), to = Orig(re);
                done_.append(text_.substr(copied_, from - copied_));
                done_ += r_;
                done_.append(text_.substr(to));
                result_ = std::move(done_);
            } else {
                result_ = Current(0, rs) + r_ + Current(re, length);
            }
            return Outcome::Finished;
        }
        // Replace All: the walk resumes at the first position after the replacement.
        const std::size_t from = Orig(rs), to = Orig(re);
        if (done_.capacity() < text_.size())
            done_.reserve(text_.size() + r_.size());
        done_.append(text_.substr(copied_, from - copied_));
        done_ += r_;
        copied_ = to;
        a_ = e_ = npos;
        aFromBeginning_ = eFromEnd_ = false;
        return Outcome::Resume;
    }

    std::string_view text_;
    const CleanReplOptions& options_;
    RunControl& run_;
    const Marker s1_, s2_;  // the memo texts, read once per file
    const std::string r_;
    NextPlace nextGt_;
    std::size_t endBeforeBreak_;

    std::string done_;
    std::size_t copied_ = 0;
    std::size_t a_ = npos, e_ = npos;
    bool aFromBeginning_ = false, eFromEnd_ = false;
    std::string result_;
};

// ---- HTML pass ----

struct HtmlFlags {
    bool images, scripts, minorTags, optimize;
};

inline bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

}  // namespace

std::string Proc1(std::string_view text, const CleanReplOptions& options, RunControl& run) {
    return CommonWalk(text, options, run).Run();
}

// Proc2 and Proc3 copy lazily: what stays unchanged is appended in whole stretches when
// something is dropped or changed, never character by character. `copied` is where the
// stretch not yet appended begins.

std::string Proc2(std::string_view text, const CleanReplOptions& options, RunControl& run) {
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    std::size_t copied = 0;
    const auto keepUpTo = [&](std::size_t end) { out.append(text.substr(copied, end - copied)); };
    bool insidePre = false, insideScript = false;
    NextPlace nextGt(text, ">"), nextScriptEnd(text, "</script>"), nextLinkEnd(text, "</a>"),
        nextImage(text, "<img");
    std::size_t i = 0;
    while (i < n) {
        run.tick();
        const HtmlFlags f{options.images, options.scripts, options.minorTags, options.optimize};
        // "<" always matters (it moves the pre and script states); white space only when
        // it may be joined.
        ByteSet special{};
        special['<'] = true;
        special[' '] = special['\r'] = f.optimize;
        const std::size_t blockEnd = std::min(n, i + kBlock);
        while (i < blockEnd) {
            if constexpr (kSwar) {
                // Only a "<", or a space or CR followed by white space, can do anything.
                while (i + 9 <= blockEnd) {
                    const std::uint64_t w = Load8(text.data() + i);
                    std::uint64_t hit = BytesEqual(w, '<');
                    if (f.optimize) {
                        const std::uint64_t next = Load8(text.data() + i + 1);
                        hit |= (BytesEqual(w, ' ') | BytesEqual(w, '\r')) &
                               (BytesEqual(next, ' ') | BytesEqual(next, '\r') |
                                BytesEqual(next, '\n'));
                    }
                    if (hit) {
                        i += static_cast<std::size_t>(std::countr_zero(hit)) >> 3;
                        break;
                    }
                    i += 8;
                }
            }
            while (i < blockEnd && !special[Byte(text, i)])
                ++i;
            if (i >= blockEnd)
                break;
            const char c = text[i];
            if (c == '<') {
                if (AsciiAt(text, i, "<pre>"))
                    insidePre = true;
                else if (AsciiAt(text, i, "</pre>"))
                    insidePre = false;
                else if (AsciiAt(text, i, "<script"))
                    insideScript = true;
                else if (AsciiAt(text, i, "</script>"))
                    insideScript = false;
            }
            // Every run of spaces and line breaks outside <pre> becomes one space; a single
            // space stays, and tabs are not white space here.
            if (f.optimize && !insidePre && (c == ' ' || c == '\r') && i + 1 < n &&
                IsHtmlSpace(text[i + 1])) {
                if (c == ' ') {
                    keepUpTo(i + 1);
                } else {
                    keepUpTo(i);
                    out += ' ';
                }
                i += 2;
                while (i < n && IsHtmlSpace(text[i]))
                    ++i;
                copied = i;
                continue;
            }
            if (c == '<') {
                std::size_t skipTo = npos;
                if (f.scripts && AsciiAt(text, i, "<script")) {
                    const std::size_t end = nextScriptEnd.From(i);
                    if (end != npos) {
                        skipTo = end + 9;  // the whole script, both tags included
                        insideScript = false;
                    }
                }
                if (skipTo == npos && f.minorTags) {
                    // Meta tags; comments and document-type declarations outside scripts.
                    // A comment ends at its first ">".
                    if (AsciiAt(text, i, "<meta") || (!insideScript && AsciiAt(text, i, "<!"))) {
                        const std::size_t gt = nextGt.From(i);
                        if (gt != npos)
                            skipTo = gt + 1;
                    }
                }
                if (skipTo == npos && f.images) {
                    if (AsciiAt(text, i, "<img")) {
                        const std::size_t gt = nextGt.From(i + 4);
                        if (gt != npos)
                            skipTo = gt + 1;
                    } else if (AsciiAt(text, i, "<a ")) {
                        // A link around an image goes whole, its text included.
                        const std::size_t end = nextLinkEnd.From(i + 4);
                        if (end != npos) {
                            const std::size_t image = nextImage.From(i + 4);
                            if (image != npos && image < end)
                                skipTo = end + 4;
                        }
                    }
                }
                if (skipTo != npos) {
                    keepUpTo(i);
                    i = copied = skipTo;
                    continue;
                }
            }
            ++i;  // the character stays
        }
    }
    keepUpTo(n);
    return out;
}

std::string Proc3(std::string_view text, const CleanReplOptions& options, RunControl& run) {
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    std::size_t copied = 0;
    const auto keepUpTo = [&](std::size_t end) { out.append(text.substr(copied, end - copied)); };
    // From `tail` on the text holds only spaces and line breaks.
    std::size_t tail = n;
    while (tail > 0 && IsHtmlSpace(text[tail - 1]))
        --tail;
    // The run of spaces last measured, so a long run is measured once.
    std::size_t runStart = npos, runEnd = npos;
    const auto spacesEnd = [&](std::size_t pos) {
        if (runStart != npos && pos >= runStart && pos < runEnd)
            return runEnd;
        runStart = pos;
        runEnd = pos;
        while (runEnd < n && text[runEnd] == ' ')
            ++runEnd;
        return runEnd;
    };
    std::size_t pos = 0;
    while (pos < n) {
        run.tick();
        const bool doubleSpaces = options.doubleSpaces, finalSpaces = options.finalSpaces,
                   trimEnd = options.trimEndOfFile, emptyLines = options.emptyLines;
        ByteSet special{};
        special[' '] = doubleSpaces || finalSpaces || trimEnd;
        special['\r'] = trimEnd || emptyLines;
        const std::size_t blockEnd = std::min(n, pos + kBlock);
        // Before the trailing white space only a space followed by a space or a CR, or a
        // CR, can do anything.
        const bool pairs = doubleSpaces || finalSpaces, crs = trimEnd || emptyLines;
        const std::size_t fastEnd = std::min(blockEnd, trimEnd ? tail : n);
        while (pos < blockEnd) {
            if constexpr (kSwar) {
                while (pos + 9 <= fastEnd) {
                    const std::uint64_t w = Load8(text.data() + pos);
                    std::uint64_t hit = crs ? BytesEqual(w, '\r') : 0;
                    if (pairs) {
                        const std::uint64_t next = Load8(text.data() + pos + 1);
                        hit |=
                            BytesEqual(w, ' ') & (BytesEqual(next, ' ') | BytesEqual(next, '\r'));
                    }
                    if (hit) {
                        pos += static_cast<std::size_t>(std::countr_zero(hit)) >> 3;
                        break;
                    }
                    pos += 8;
                }
            }
            while (pos < blockEnd && !special[Byte(text, pos)])
                ++pos;
            if (pos >= blockEnd)
                break;
            const char c = text[pos];
            if (doubleSpaces && c == ' ' && pos + 1 < n && text[pos + 1] == ' ') {
                keepUpTo(pos + 1);  // the first space of the run stays
                pos = copied = spacesEnd(pos);
                continue;
            }
            if (finalSpaces && c == ' ') {
                const std::size_t end = spacesEnd(pos);
                if (end < n && text[end] == '\r') {
                    keepUpTo(pos);
                    pos = copied = end;
                    continue;
                }
            }
            // Nothing but spaces and line breaks from here on: the walk ends.
            if (trimEnd && (c == ' ' || c == '\r') && pos >= tail) {
                keepUpTo(pos);
                return out;
            }
            if (emptyLines && c == '\r') {
                // An empty line, or one of spaces only, goes with the break before it.
                std::size_t k = pos + 1;
                while (k < n && (text[k] == '\n' || text[k] == ' '))
                    ++k;
                if (k < n && text[k] == '\r') {
                    keepUpTo(pos);
                    pos = copied = k;
                    continue;
                }
            }
            ++pos;  // the character stays
        }
    }
    keepUpTo(n);
    return out;
}

std::string CleanText(std::string_view text, const CleanReplOptions& options, RunControl& run) {
    switch (options.pass) {
        case CleanPass::Html:
            return Proc2(text, options, run);
        case CleanPass::Advanced:
            return Proc3(text, options, run);
        case CleanPass::Common:
            break;
    }
    return Proc1(text, options, run);
}

const OptionTable<CleanReplOptions>& CleanReplOptions::Table() {
    using O = CleanReplOptions;
    static const OptionTable<O> table{
        kCleanReplId,
        {
            {.key = "Remove",
             .member = &O::remove,
             .flag = "--remove",
             .help = "remove the range",
             .offFlag = "--leave",
             .offHelp = "keep only the range",
             .group = "common"},
            {.member = &O::startMarker,
             .flag = "--start",
             .help = "the start marker",
             .escapes = true,
             .group = "common"},
            {.member = &O::fromBeginning,
             .flag = "--from-beginning",
             .help = "the range starts at the beginning",
             .group = "common",
             .excludes = "--start"},
            {.member = &O::fromBodyStart,
             .flag = "--from-body",
             .help = "the range starts after the opening body tag (From the beginning of HTML)",
             .group = "common",
             .excludes = "--start --from-beginning"},
            {.member = &O::endMarker,
             .flag = "--end",
             .help = "the end marker (empty: the start marker alone)",
             .escapes = true,
             .group = "common"},
            {.member = &O::toEnd,
             .flag = "--to-end",
             .help = "the range ends before the final line break",
             .group = "common",
             .excludes = "--end"},
            {.member = &O::toBodyEnd,
             .flag = "--to-body-end",
             .help = "the range ends before the closing body tag (To the end of HTML)",
             .group = "common",
             .excludes = "--end --to-end"},
            {.key = "Inclusive",
             .member = &O::inclusive,
             .flag = "--inclusive",
             .help = "the markers belong to the range",
             .group = "common"},
            {.member = &O::replacement,
             .flag = "--replace",
             .help = "the replacement",
             .escapes = true,
             .group = "common"},
            {.key = "ReplAll",
             .member = &O::replaceAll,
             .flag = "--replace-all",
             .help = "every range, not only the first",
             .group = "common"},
            {.key = "Images",
             .member = &O::images,
             .flag = "--images",
             .help = "remove all images",
             .group = "html"},
            {.key = "Scripts",
             .member = &O::scripts,
             .flag = "--scripts",
             .help = "remove all scripts",
             .group = "html"},
            {.key = "MinorTags",
             .member = &O::minorTags,
             .flag = "--minor-tags",
             .help = "remove meta tags, comments and document types",
             .group = "html"},
            {.key = "Optimize",
             .member = &O::optimize,
             .flag = "--optimize",
             .help = "join white space outside <pre>",
             .group = "html"},
            {.key = "DblSpcs",
             .member = &O::doubleSpaces,
             .flag = "--double-spaces",
             .help = "remove double spaces",
             .group = "advanced"},
            {.key = "FinalSpcs",
             .member = &O::finalSpaces,
             .flag = "--final-spaces",
             .help = "trim spaces at the ends of lines",
             .group = "advanced"},
            {.key = "EOF",
             .member = &O::trimEndOfFile,
             .flag = "--trim-eof",
             .help = "trim spaces and empty lines at the end",
             .group = "advanced"},
            {.key = "EmptyStrings",
             .member = &O::emptyLines,
             .flag = "--empty-lines",
             .help = "remove empty lines",
             .group = "advanced"},
        }};
    return table;
}

std::string CleanRepl::Check(const LanguageTexts& texts) const {
    if (options.pass == CleanPass::Common && options.startMarker.empty() &&
        !options.fromBeginning && !options.fromBodyStart)
        return texts.typeSmthToFirst;
    return {};
}

void CleanRepl::ProcessFile(const std::string& path, FileContext& ctx) {
    LineBreak style = LineBreak::CrLf;
    // The text read is let go of once cleaned: a dry run's diff holds the file's bytes and
    // the result's beside it.
    const std::string result = CleanText(LoadText(path, ctx, &style), options, ctx.run);
    SaveInPlace(path, result, style, ctx);
}

}  // namespace qv
