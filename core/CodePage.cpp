// Text rules of the two code pages: Windows-1252 by our own tables, UTF-8 by utf8proc's
// simple (one code point to one code point) case mappings.
#include "core/CodePage.h"

#include <langinfo.h>
#include <utf8proc.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>

#include "core/AsciiCase.h"

namespace qv {
namespace {

// Holds the one piece of shared state behind the text operations. CharAt and AppendChar read it to
// decode and encode one character at a time, and searches, case mapping and conversions either go
// through them or branch on it directly. ChooseCodePage sets it at start; text already held in
// memory is not converted when it changes, so the same bytes would then be read as other
// characters. It is a plain variable without a lock, so changing it while another thread works on
// text is a data race.
CodePage g_codePage = CodePage::Utf8;

// Unicode numbers of the bytes 0x80-0x9F in Windows-1252; the five unassigned bytes map
// to the C1 control of the same number so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80-0x9F needs the table; elsewhere the byte is its own Unicode number. So 0x80 gives
// 0x20AC, while 0xE9 stays 0xE9.
char32_t Cp1252ToUnicode(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
}

// The Windows-1252 byte of a Unicode character, or -1 when the code page lacks it.
int UnicodeToCp1252(char32_t c) {
    // U+0080 to U+009F are left out of this shortcut because those bytes mostly stand for other
    // characters. They go through the table: U+0081 is found there and gives 0x81, but U+0080 is
    // not and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// Upper and lower case by byte value for Windows-1252. Both tables start as the identity, so a
// byte that no pair names, such as a digit or 0xDF, maps to itself in both directions.
struct Cp1252CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    Cp1252CaseTables() {
        for (int i = 0; i < 256; ++i)
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        // Records one letter in both tables. The upper-case byte keeps its identity entry in upper
        // and the lower-case byte keeps its own in lower, so mapping a byte that already has the
        // wanted case changes nothing.
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c)
            pair(c, c + 32);
        pair(0x8A, 0x9A);  // S caron
        pair(0x8C, 0x9C);  // OE
        pair(0x8E, 0x9E);  // Z caron
        pair(0x9F, 0xFF);  // Y diaeresis
        // Capitals 0xC0-0xDE lie 32 below their small letters, so 0xC9 pairs with 0xE9. Skipping
        // 0xD7 also leaves 0xF7 alone, since that is 0xD7 + 32.
        for (int c = 0xC0; c <= 0xDE; ++c) {
            if (c != 0xD7)
                pair(c, c + 32);  // the multiplication and division signs stay
        }
    }
};

const Cp1252CaseTables& CpTables() {
    // Built on the first call and constant afterwards; the language guarantees that the
    // construction runs once even if several threads arrive together.
    static const Cp1252CaseTables tables;
    return tables;
}

// Lies above 0x10FFFF, the last Unicode number, so it can't be mistaken for a decoded character.
// It must be tested for before a result is case-mapped or encoded.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the UTF-8 character at pos; returns kInvalid (length 1) for a byte that does
// not start a well-formed sequence.
char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    // The length stays 1 until the whole sequence has proved good, so a caller that adds len after
    // a failure moves on by one byte and can pick up the next character. In E2 82 41, the bytes E2
    // and 82 are both stray and the 41 is still read as "A".
    len = 1;
    if (b0 < 0x80)
        return b0;
    std::size_t need;
    char32_t cp, min;
    // The lead bytes C0 and C1 are left out because they could only spell numbers below 0x80,
    // which take a single byte. From F5 on the number would exceed 0x10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return kInvalid;
    }
    if (pos + need >= s.size())
        return kInvalid;  // the sequence runs past the end
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return kInvalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects numbers written with more bytes than they need: E0 80 80 has the right shape but
    // yields 0, below 0x800. Surrogates, such as ED A0 80 for 0xD800, are not characters in UTF-8
    // either.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kInvalid;
    len = need + 1;
    return cp;
}

// Expects a real character: neither kInvalid nor surrogates are checked for here. The euro sign,
// 0x20AC, takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Callers test for kInvalid before they come here or to LowerCp, since it is not a code point that
// utf8proc could map.
char32_t UpperCp(char32_t cp) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}
char32_t LowerCp(char32_t cp) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
}

// The Unicode number of the code page's character at pos (kInvalid for a stray byte).
char32_t CharAt(std::string_view s, std::size_t pos, std::size_t& len) {
    if (g_codePage == CodePage::Cp1252) {
        len = 1;
        return Cp1252ToUnicode(static_cast<unsigned char>(s[pos]));
    }
    return DecodeUtf8(s, pos, len);
}

// Appends the code page's form of a Unicode character; '?' when it has none.
void AppendChar(std::string& out, char32_t cp) {
    if (g_codePage == CodePage::Utf8) {
        AppendUtf8(out, cp);
        return;
    }
    const int b = UnicodeToCp1252(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
}

// The table serves Windows-1252 and map serves UTF-8; the caller passes both and the code page
// decides which is used. In UTF-8 the result can differ in length from the input, as a mapped
// character may need fewer or more bytes: the dotless i, U+0131, takes two bytes and its capital
// "I" one. Byte positions in the input therefore need not hold in the output.
template <typename Map>
std::string MapCase(std::string_view text, const std::array<unsigned char, 256>& table, Map map) {
    std::string out;
    out.reserve(text.size());
    if (g_codePage == CodePage::Cp1252) {
        for (unsigned char c : text)
            out += static_cast<char>(table[c]);
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const char32_t cp = DecodeUtf8(text, i, len);
        if (cp == kInvalid) {
            out += text[i];  // stray bytes stay as they are
        } else {
            AppendUtf8(out, map(cp));
        }
        i += len;
    }
    return out;
}

// pos may equal the size of text, which gives an empty result, but must not exceed it: substr
// throws std::out_of_range then.
std::string MapChar(std::string_view text, std::size_t pos, bool upper) {
    const std::size_t len = CharLength(text, pos);
    const std::string_view ch = text.substr(pos, len);
    return upper ? UpperCase(ch) : LowerCase(ch);
}

}  // namespace

CodePage CurrentCodePage() {
    return g_codePage;
}
void SetCodePage(CodePage cp) {
    g_codePage = cp;
}

CodePage CodePageFromLocale() {
    // nl_langinfo reports on the locale now in force, so the answer reflects the user's
    // environment only after setlocale has been called with an empty name, as ChooseCodePage does.
    const char* cs = nl_langinfo(CODESET);
    if (cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0)) {
        return CodePage::Utf8;
    }
    return CodePage::Cp1252;
}

std::optional<CodePage> ParseCodePage(std::string_view name) {
    std::string n;
    for (unsigned char c : name)
        n += static_cast<char>(AsciiLower(c));
    if (n == "utf-8" || n == "utf8")
        return CodePage::Utf8;
    if (n == "cp1252" || n == "windows-1252" || n == "1252")
        return CodePage::Cp1252;
    return std::nullopt;
}

const char* CodePageName(CodePage cp) {
    return cp == CodePage::Utf8 ? "utf-8" : "cp1252";
}

CodePage ChooseCodePage(std::string_view settingValue, std::string_view overrideValue) {
    std::setlocale(LC_ALL, "");
    CodePage cp = CodePageFromLocale();
    // Later choices overwrite earlier ones, so the order of these two tests is the order of
    // precedence. A name that ParseCodePage does not know leaves the choice made so far in place,
    // without an error.
    if (auto s = ParseCodePage(settingValue))
        cp = *s;
    if (auto o = ParseCodePage(overrideValue))
        cp = *o;
    SetCodePage(cp);
    return cp;
}

std::size_t CharLength(std::string_view text, std::size_t pos) {
    if (pos >= text.size())
        return 0;
    if (g_codePage == CodePage::Cp1252)
        return 1;
    std::size_t len;
    DecodeUtf8(text, pos, len);
    return len;
}

bool SameTextAt(std::string_view text, std::size_t pos, std::string_view needle) {
    // Testing pos first keeps the subtraction from wrapping around. It also guarantees that count
    // bytes of text can be read from pos.
    if (pos > text.size() || text.size() - pos < needle.size())
        return false;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data() + pos);
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const std::size_t count = needle.size();
    if (g_codePage == CodePage::Cp1252) {
        const auto& lower = CpTables().lower;
        for (std::size_t i = 0; i < count; ++i) {
            if (t[i] != n[i] && lower[t[i]] != lower[n[i]])
                return false;
        }
        return true;
    }
    for (std::size_t i = 0; i < count;) {
        // Both bytes must be ASCII for this shortcut. If just one is, decoding below settles it:
        // the lengths differ, or the other byte is stray and the two bytes are unequal.
        if (t[i] < 0x80 && n[i] < 0x80) {
            if (AsciiLower(t[i]) != AsciiLower(n[i]))
                return false;
            ++i;
            continue;
        }
        std::size_t lt, ln;
        // The text's character is decoded whole, so half of it never matches a stray byte.
        const char32_t a = DecodeUtf8(text, pos + i, lt);
        const char32_t b = DecodeUtf8(needle, i, ln);
        // Equal lengths let one index serve both texts and keep the match exactly needle.size()
        // bytes long. The Kelvin sign, U+212A, therefore does not match "k" here, three bytes
        // against one, though CompareText finds them equal.
        if (lt != ln)
            return false;
        if (a == kInvalid || b == kInvalid) {
            // Both being invalid is not enough, as kInvalid does not tell which byte was met; the
            // raw bytes decide.
            if (t[i] != n[i])
                return false;  // stray bytes only ever match themselves
        } else if (a != b && LowerCp(a) != LowerCp(b) && UpperCp(a) != UpperCp(b)) {
            return false;
        }
        i += lt;
    }
    return true;
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    // The first test keeps the subtraction from wrapping when from lies past the end. Afterwards
    // the needle is known to fit, so last below can't wrap either.
    if (from >= text.size() || text.size() - from < needle.size())
        return std::string_view::npos;
    // The last place where the needle still fits, itself included: 100 bytes of text and a needle
    // of 5 give 95. The loops below rely on it to stay inside text.
    const std::size_t last = text.size() - needle.size();
    const auto first = static_cast<unsigned char>(needle[0]);
    const bool asciiFirst = first < 0x80;
    const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
#if defined(__SSE2__)
    const auto final = static_cast<unsigned char>(needle.back());
    if (needle.size() >= 2 && asciiFirst && final < 0x80) {
        // In either code page an ASCII byte of the needle matches only itself or the other
        // case of its letter. The places whose first and last bytes both do are picked out
        // sixteen at a time, and only they are compared whole: a page full of "<" costs no
        // comparison at each tag.
        const auto upper = [](unsigned char c) {
            return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        };
        const __m128i firstLow = _mm_set1_epi8(static_cast<char>(AsciiLower(first)));
        const __m128i firstUp = _mm_set1_epi8(upper(AsciiLower(first)));
        const __m128i finalLow = _mm_set1_epi8(static_cast<char>(AsciiLower(final)));
        const __m128i finalUp = _mm_set1_epi8(upper(AsciiLower(final)));
        const std::size_t back = needle.size() - 1;
        std::size_t i = from;
        // Sixteen starting places are tested per round, and the highest, i + 15, must not pass
        // last. The load at offset back then ends inside text: with 100 bytes and a needle of 5, i
        // reaches at most 80 and the last byte read is 80 + 4 + 15 = 99.
        for (; i + 16 <= last + 1; i += 16) {
            const auto* at = text.data() + i;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + back));
            const __m128i both = _mm_and_si128(
                _mm_or_si128(_mm_cmpeq_epi8(a, firstLow), _mm_cmpeq_epi8(a, firstUp)),
                _mm_or_si128(_mm_cmpeq_epi8(b, finalLow), _mm_cmpeq_epi8(b, finalUp)));
            // Bit k stands for place i + k. Taking the lowest set bit first and then clearing it
            // visits the places from left to right, so the first match is returned: bits 0x48 give
            // places 3 and 6.
            for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(both)); bits != 0;
                 bits &= bits - 1) {
                const std::size_t place = i + static_cast<std::size_t>(__builtin_ctz(bits));
                if (SameTextAt(text, place, needle))
                    return place;
            }
        }
        // The places before i have been ruled out. If the blocks covered everything, i is now last
        // + 1 and the loops below do nothing.
        from = i;  // the last few places one by one, below
    }
#endif
    if (asciiFirst && !letter) {
        // The first byte can only match itself: let memchr find the candidates.
        for (std::size_t i = from; i <= last;) {
            // The count covers the places up to and including last, not the rest of text, so a hit
            // always leaves room for the whole needle.
            const void* hit = std::memchr(text.data() + i, first, last - i + 1);
            if (!hit)
                break;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            if (SameTextAt(text, i, needle))
                return i;
            ++i;
        }
        return std::string_view::npos;
    }
    const unsigned char lowerFirst = AsciiLower(first);
    for (std::size_t i = from; i <= last; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are not skipped here; SameTextAt turns them down, because an ASCII
        // letter of the needle does not match them.
        if (asciiFirst && letter && AsciiLower(c) != lowerFirst && c < 0x80)
            continue;
        if (g_codePage == CodePage::Utf8 && (c & 0xC0) == 0x80)
            continue;  // inside a character
        if (SameTextAt(text, i, needle))
            return i;
    }
    return std::string_view::npos;
}

int CompareText(std::string_view a, std::string_view b) {
    // Two positions are needed because characters that compare equal may differ in byte length:
    // the long s, U+017F, takes two bytes and equals "s".
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t la, lb;
        char32_t ca = CharAt(a, i, la), cb = CharAt(b, j, lb);
        // Stray bytes sort after every character, by their byte value.
        ca = ca == kInvalid ? 0x110000 + static_cast<unsigned char>(a[i]) : LowerCp(UpperCp(ca));
        // Going to upper case and then to lower gives one form to letters that share a capital,
        // such as both Greek small sigmas. AppendCompareKey must fold in the same way, or sorting
        // by keys would disagree with this function.
        cb = cb == kInvalid ? 0x110000 + static_cast<unsigned char>(b[j]) : LowerCp(UpperCp(cb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        i += la;
        j += lb;
    }
    // One text is a prefix of the other, letter case aside, and the shorter one sorts first.
    // Comparing keys byte by byte gives the same order.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::string CompareKey(std::string_view text) {
    std::string key;
    key.reserve(text.size());
    AppendCompareKey(key, text);
    return key;
}

void AppendCompareKey(std::string& key, std::string_view text) {
    // The folded characters of CompareText written in UTF-8, whose byte order is the order
    // of the code points; a stray byte becomes 0xF8 and the byte, after every character.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // Gives what LowerCp(UpperCp(b)) would give for ASCII, without decoding or a call to
            // utf8proc.
            key += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        std::size_t len;
        const char32_t cp = CharAt(text, i, len);
        if (cp == kInvalid) {
            // AppendUtf8 starts a character with F4 at most, so F8 sorts after them all. The raw
            // byte that follows orders stray bytes among themselves, as adding it to 0x110000 does
            // in CompareText.
            key += static_cast<char>(0xF8);
            key += static_cast<char>(b);
        } else {
            AppendUtf8(key, LowerCp(UpperCp(cp)));
        }
        i += len;
    }
}

std::string UpperCase(std::string_view text) {
    return MapCase(text, CpTables().upper, UpperCp);
}

std::string LowerCase(std::string_view text) {
    return MapCase(text, CpTables().lower, LowerCp);
}

bool HasCaseAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size())
        return false;
    if (g_codePage == CodePage::Cp1252) {
        const auto c = static_cast<unsigned char>(text[pos]);
        return CpTables().upper[c] != c || CpTables().lower[c] != c;
    }
    std::size_t len;
    const char32_t cp = DecodeUtf8(text, pos, len);
    return cp != kInvalid && (UpperCp(cp) != cp || LowerCp(cp) != cp);
}

std::string UpperChar(std::string_view text, std::size_t pos) {
    return MapChar(text, pos, true);
}
std::string LowerChar(std::string_view text, std::size_t pos) {
    return MapChar(text, pos, false);
}

bool IsUtf8(std::string_view bytes) {
    // len is set by DecodeUtf8 in the condition before the loop adds it to i. Empty input counts
    // as well-formed.
    for (std::size_t i = 0, len = 0; i < bytes.size(); i += len) {
        if (DecodeUtf8(bytes, i, len) == kInvalid)
            return false;
    }
    return true;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (g_codePage == CodePage::Utf8) {
        // Valid UTF-8 is copied in runs; only stray bytes are replaced.
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size();) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++i;
                continue;
            }
            std::size_t len;
            if (DecodeUtf8(text, i, len) != kInvalid) {
                i += len;
                continue;
            }
            // run marks the first byte not yet copied. For "ab", a stray FF and "cd", this appends
            // "ab", the replacement character follows, run moves to 3, and the append after the
            // loop adds "cd".
            out.append(text, run, i - run);
            AppendUtf8(out, 0xFFFD);
            run = ++i;
        }
        out.append(text, run, text.size() - run);
        return out;
    }
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        AppendUtf8(out, CharAt(text, i, len));
        i += len;
    }
    return out;
}

std::string FromUtf8(std::string_view utf8) {
    // Source and target are the same encoding here, so the bytes are copied without being checked;
    // malformed ones come through unchanged.
    if (g_codePage == CodePage::Utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len;
        const char32_t cp = DecodeUtf8(utf8, i, len);
        if (cp == kInvalid) {
            out += '?';
        } else {
            AppendChar(out, cp);
        }
        i += len;
    }
    return out;
}

std::string ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const char32_t cp = CharAt(text, i, len);
        // The first 256 Unicode numbers are the Latin-1 bytes, so the number is the byte. In
        // Windows-1252 the euro sign is byte 0x80 but number 0x20AC, and so becomes "?".
        // FitsLatin1 makes the same test and tells beforehand whether anything would be replaced.
        out += (cp == kInvalid || cp > 0xFF) ? '?' : static_cast<char>(cp);
        i += len;
    }
    return out;
}

std::string FromCp1252(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    // Goes by way of the Unicode number, so the result suits either code page. With Windows-1252
    // in use each byte comes back as itself, the five unassigned ones included.
    for (const char c : cp1252)
        out += CharFromCodePoint(Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string FromLatin1(std::string_view latin1) {
    // Plain ASCII, by far the most common case, is the same in every code page.
    const auto high = std::find_if(latin1.begin(), latin1.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    std::string out(latin1.begin(), high);
    if (high == latin1.end())
        return out;
    // Numbers 0x80 to 0xFF take two bytes in UTF-8, so twice the input size is enough in either
    // code page.
    out.reserve(2 * latin1.size());
    for (auto it = high; it != latin1.end(); ++it)
        AppendChar(out, static_cast<unsigned char>(*it));
    return out;
}

std::string FromCodePage(std::string_view text, CodePage from) {
    if (from == g_codePage)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (from == CodePage::Cp1252) {
            // Every byte is a character of Windows-1252, and every one of them has its UTF-8.
            AppendUtf8(out, Cp1252ToUnicode(b));
            ++i;
            continue;
        }
        std::size_t len;
        const char32_t cp = DecodeUtf8(text, i, len);
        // From here on the text is UTF-8 and the current code page is Windows-1252, as equal code
        // pages returned at the top and a Windows-1252 source was dealt with above. That is why
        // AppendChar is not used: it would write "?" where the original bytes must be kept.
        const int byte = cp == kInvalid ? -1 : UnicodeToCp1252(cp);
        if (byte < 0)
            out.append(text, i, len);  // undecodable, or missing in Windows-1252: kept
        else
            out += static_cast<char>(byte);
        i += len;
    }
    return out;
}

bool FitsLatin1(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const char32_t cp = CharAt(text, i, len);
        if (cp == kInvalid || cp > 0xFF)
            return false;
        i += len;
    }
    return true;
}

namespace {

// The characters of text, each read by decode (kInvalid becomes '?'), as UTF-16.
template <class Decode>
std::u16string Utf16Of(std::string_view text, Decode decode) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        char32_t cp = decode(text, i, len);
        if (cp == kInvalid)
            cp = u'?';
        if (cp >= 0x10000) {
            // A number beyond 16 bits is split into two surrogates of 10 bits each. U+1F600 leaves
            // 0xF600, whose upper part 0x3D gives D83D and whose lower part 0x200 gives DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

}  // namespace

std::u16string ToUtf16(std::string_view text) {
    return Utf16Of(text, CharAt);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return Utf16Of(utf8, DecodeUtf8);
}

std::string FromUtf16(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // The test of i + 1 keeps a high surrogate at the very end from reading past the text; it
        // then falls to the next branch and becomes "?".
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            // Steps over the low surrogate, which is already part of cp; otherwise the next round
            // would take it for a lone one and add a "?".
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = u'?';  // a lone surrogate is no character
        }
        AppendChar(out, cp);
    }
    return out;
}

std::string CharFromCodePoint(char32_t cp) {
    std::string out;
    // AppendUtf8 does not check its input and would write malformed bytes for such numbers, so
    // they are turned away first.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return "?";
    AppendChar(out, cp);
    return out;
}

}  // namespace qv
