// Reading tags: the end of a tag, its attributes, the head's title and meta tags, the
// declared character set and character references.
#include "tools/html/htmltag.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {
namespace {

// The named character references of HTML 4 and XHTML's &apos;, sorted by name (bytewise)
// for a binary search.
struct NamedReference {
    // Letter case is part of the name: "Dagger" and "dagger" are two entries with different codes.
    std::string_view name;
    // A Unicode code point. None of the table lies between 0x80 and 0x9F, so the Windows-1252
    // reading in DecodeReferences touches numeric references only.
    char32_t code;
};
// Capitals sort before small letters, and a name before its own extensions ("sup", "sup1",
// "supe"). A new entry must go in its bytewise place, or the binary search can miss it and its
// neighbours; one longer than eight letters also needs a larger kLongestName.
constexpr NamedReference kNamedReferences[] = {
    {"AElig", 0xC6},     {"Aacute", 0xC1},   {"Acirc", 0xC2},     {"Agrave", 0xC0},
    {"Alpha", 0x391},    {"Aring", 0xC5},    {"Atilde", 0xC3},    {"Auml", 0xC4},
    {"Beta", 0x392},     {"Ccedil", 0xC7},   {"Chi", 0x3A7},      {"Dagger", 0x2021},
    {"Delta", 0x394},    {"ETH", 0xD0},      {"Eacute", 0xC9},    {"Ecirc", 0xCA},
    {"Egrave", 0xC8},    {"Epsilon", 0x395}, {"Eta", 0x397},      {"Euml", 0xCB},
    {"Gamma", 0x393},    {"Iacute", 0xCD},   {"Icirc", 0xCE},     {"Igrave", 0xCC},
    {"Iota", 0x399},     {"Iuml", 0xCF},     {"Kappa", 0x39A},    {"Lambda", 0x39B},
    {"Mu", 0x39C},       {"Ntilde", 0xD1},   {"Nu", 0x39D},       {"OElig", 0x152},
    {"Oacute", 0xD3},    {"Ocirc", 0xD4},    {"Ograve", 0xD2},    {"Omega", 0x3A9},
    {"Omicron", 0x39F},  {"Oslash", 0xD8},   {"Otilde", 0xD5},    {"Ouml", 0xD6},
    {"Phi", 0x3A6},      {"Pi", 0x3A0},      {"Prime", 0x2033},   {"Psi", 0x3A8},
    {"Rho", 0x3A1},      {"Scaron", 0x160},  {"Sigma", 0x3A3},    {"THORN", 0xDE},
    {"Tau", 0x3A4},      {"Theta", 0x398},   {"Uacute", 0xDA},    {"Ucirc", 0xDB},
    {"Ugrave", 0xD9},    {"Upsilon", 0x3A5}, {"Uuml", 0xDC},      {"Xi", 0x39E},
    {"Yacute", 0xDD},    {"Yuml", 0x178},    {"Zeta", 0x396},     {"aacute", 0xE1},
    {"acirc", 0xE2},     {"acute", 0xB4},    {"aelig", 0xE6},     {"agrave", 0xE0},
    {"alefsym", 0x2135}, {"alpha", 0x3B1},   {"amp", 0x26},       {"and", 0x2227},
    {"ang", 0x2220},     {"apos", 0x27},     {"aring", 0xE5},     {"asymp", 0x2248},
    {"atilde", 0xE3},    {"auml", 0xE4},     {"bdquo", 0x201E},   {"beta", 0x3B2},
    {"brvbar", 0xA6},    {"bull", 0x2022},   {"cap", 0x2229},     {"ccedil", 0xE7},
    {"cedil", 0xB8},     {"cent", 0xA2},     {"chi", 0x3C7},      {"circ", 0x2C6},
    {"clubs", 0x2663},   {"cong", 0x2245},   {"copy", 0xA9},      {"crarr", 0x21B5},
    {"cup", 0x222A},     {"curren", 0xA4},   {"dArr", 0x21D3},    {"dagger", 0x2020},
    {"darr", 0x2193},    {"deg", 0xB0},      {"delta", 0x3B4},    {"diams", 0x2666},
    {"divide", 0xF7},    {"eacute", 0xE9},   {"ecirc", 0xEA},     {"egrave", 0xE8},
    {"empty", 0x2205},   {"emsp", 0x2003},   {"ensp", 0x2002},    {"epsilon", 0x3B5},
    {"equiv", 0x2261},   {"eta", 0x3B7},     {"eth", 0xF0},       {"euml", 0xEB},
    {"euro", 0x20AC},    {"exist", 0x2203},  {"fnof", 0x192},     {"forall", 0x2200},
    {"frac12", 0xBD},    {"frac14", 0xBC},   {"frac34", 0xBE},    {"frasl", 0x2044},
    {"gamma", 0x3B3},    {"ge", 0x2265},     {"gt", 0x3E},        {"hArr", 0x21D4},
    {"harr", 0x2194},    {"hearts", 0x2665}, {"hellip", 0x2026},  {"iacute", 0xED},
    {"icirc", 0xEE},     {"iexcl", 0xA1},    {"igrave", 0xEC},    {"image", 0x2111},
    {"infin", 0x221E},   {"int", 0x222B},    {"iota", 0x3B9},     {"iquest", 0xBF},
    {"isin", 0x2208},    {"iuml", 0xEF},     {"kappa", 0x3BA},    {"lArr", 0x21D0},
    {"lambda", 0x3BB},   {"lang", 0x2329},   {"laquo", 0xAB},     {"larr", 0x2190},
    {"lceil", 0x2308},   {"ldquo", 0x201C},  {"le", 0x2264},      {"lfloor", 0x230A},
    {"lowast", 0x2217},  {"loz", 0x25CA},    {"lrm", 0x200E},     {"lsaquo", 0x2039},
    {"lsquo", 0x2018},   {"lt", 0x3C},       {"macr", 0xAF},      {"mdash", 0x2014},
    {"micro", 0xB5},     {"middot", 0xB7},   {"minus", 0x2212},   {"mu", 0x3BC},
    {"nabla", 0x2207},   {"nbsp", 0xA0},     {"ndash", 0x2013},   {"ne", 0x2260},
    {"ni", 0x220B},      {"not", 0xAC},      {"notin", 0x2209},   {"nsub", 0x2284},
    {"ntilde", 0xF1},    {"nu", 0x3BD},      {"oacute", 0xF3},    {"ocirc", 0xF4},
    {"oelig", 0x153},    {"ograve", 0xF2},   {"oline", 0x203E},   {"omega", 0x3C9},
    {"omicron", 0x3BF},  {"oplus", 0x2295},  {"or", 0x2228},      {"ordf", 0xAA},
    {"ordm", 0xBA},      {"oslash", 0xF8},   {"otilde", 0xF5},    {"otimes", 0x2297},
    {"ouml", 0xF6},      {"para", 0xB6},     {"part", 0x2202},    {"permil", 0x2030},
    {"perp", 0x22A5},    {"phi", 0x3C6},     {"pi", 0x3C0},       {"piv", 0x3D6},
    {"plusmn", 0xB1},    {"pound", 0xA3},    {"prime", 0x2032},   {"prod", 0x220F},
    {"prop", 0x221D},    {"psi", 0x3C8},     {"quot", 0x22},      {"rArr", 0x21D2},
    {"radic", 0x221A},   {"rang", 0x232A},   {"raquo", 0xBB},     {"rarr", 0x2192},
    {"rceil", 0x2309},   {"rdquo", 0x201D},  {"real", 0x211C},    {"reg", 0xAE},
    {"rfloor", 0x230B},  {"rho", 0x3C1},     {"rlm", 0x200F},     {"rsaquo", 0x203A},
    {"rsquo", 0x2019},   {"sbquo", 0x201A},  {"scaron", 0x161},   {"sdot", 0x22C5},
    {"sect", 0xA7},      {"shy", 0xAD},      {"sigma", 0x3C3},    {"sigmaf", 0x3C2},
    {"sim", 0x223C},     {"spades", 0x2660}, {"sub", 0x2282},     {"sube", 0x2286},
    {"sum", 0x2211},     {"sup", 0x2283},    {"sup1", 0xB9},      {"sup2", 0xB2},
    {"sup3", 0xB3},      {"supe", 0x2287},   {"szlig", 0xDF},     {"tau", 0x3C4},
    {"there4", 0x2234},  {"theta", 0x3B8},   {"thetasym", 0x3D1}, {"thinsp", 0x2009},
    {"thorn", 0xFE},     {"tilde", 0x2DC},   {"times", 0xD7},     {"trade", 0x2122},
    {"uArr", 0x21D1},    {"uacute", 0xFA},   {"uarr", 0x2191},    {"ucirc", 0xFB},
    {"ugrave", 0xF9},    {"uml", 0xA8},      {"upsih", 0x3D2},    {"upsilon", 0x3C5},
    {"uuml", 0xFC},      {"weierp", 0x2118}, {"xi", 0x3BE},       {"yacute", 0xFD},
    {"yen", 0xA5},       {"yuml", 0xFF},     {"zeta", 0x3B6},     {"zwj", 0x200D},
    {"zwnj", 0x200C},
};

// The longest name of the table ("thetasym"), as long as the longest number ("#x10FFFF").
constexpr std::size_t kLongestName = 8;

// The result is a part of s and copies nothing, so it lives only as long as the text behind s. A
// text of blanks alone comes out empty.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsTagBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTagBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The charset named in a Content-Type value ("text/html; charset=iso-8859-1").
std::string_view CharsetOfContentType(std::string_view type) {
    // Seven letters and at least one character for the "=" must fit, hence 8. The sum stands on
    // the left because type.size() - 8 would wrap around for a shorter value.
    for (std::size_t at = 0; at + 8 <= type.size(); ++at) {
        if (!SameTextAt(type, at, "charset"))
            continue;
        std::size_t i = at + 7;
        while (i < type.size() && IsTagBlank(type[i]))
            ++i;
        // The word without a "=" is no parameter, so the search goes on one character further for
        // a later one.
        if (i >= type.size() || type[i] != '=')
            continue;
        ++i;
        while (i < type.size() && IsTagBlank(type[i]))
            ++i;
        // The opening quote is only stepped over; either kind of quote then ends the name, as do a
        // blank and a ";".
        if (i < type.size() && (type[i] == '"' || type[i] == '\''))
            ++i;
        // In "text/html; charset=iso-8859-1" the word is found at 11, the "=" is at 18, the name
        // starts at 19 and end stops at 29, the end of the value.
        std::size_t end = i;
        while (end < type.size() && !IsTagBlank(type[end]) && type[end] != ';' &&
               type[end] != '"' && type[end] != '\'')
            ++end;
        // The first "charset" with a "=" decides, even when nothing follows it: the result is then
        // empty, which callers take as no declaration.
        return type.substr(i, end - i);
    }
    return {};
}

}  // namespace

// SameTextAt only tells that b stands at the start of a; without the comparison of sizes "names"
// would pass for "name". The calls in this file all give b in small letters.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameTextAt(a, 0, b);
}

bool StartsTag(std::string_view text, std::size_t pos, std::string_view open) {
    if (!SameTextAt(text, pos, open))
        return false;
    const std::size_t after = pos + open.size();
    // A text that stops right after the name is no tag, and this test also keeps text[after]
    // within bounds.
    if (after >= text.size())
        return false;
    const char c = text[after];
    return IsTagBlank(c) || c == '>' || c == '/';
}

// One pass with two pieces of state: quote tells whether i is inside a value, previous whether a
// quote met now would open one. In <meta content="a>b"> the first ">" is passed over with the
// value and the second is the result.
std::size_t TagEnd(std::string_view page, std::size_t from) {
    char quote = 0;     // the quote of the value in hand, 0 outside a quoted value
    char previous = 0;  // the last character outside a value that is not a blank
    for (std::size_t i = from; i < page.size(); ++i) {
        const char c = page[i];
        if (quote) {
            // A quoted value is passed at once: it is most of a meta tag.
            const void* close = std::memchr(page.data() + i, quote, page.size() - i);
            // Without a closing quote the value takes the rest of the page, so there is no end to
            // find, even if a ">" follows.
            if (!close)
                return std::string_view::npos;
            // i now stands on the closing quote, and the loop's ++i moves past it. An empty value
            // works too: the closing quote is then found at i itself.
            i = static_cast<std::size_t>(static_cast<const char*>(close) - page.data());
            quote = 0;
            continue;
        }
        if (c == '>')
            return i;
        // A quote opens a value only after "=": elsewhere it is a character of its own.
        if ((c == '"' || c == '\'') && previous == '=') {
            // previous is cleared so that a second quote right after the value, as in a="x"", does
            // not count as standing after the "=" and open another value.
            quote = c;
            previous = 0;
            continue;
        }
        // Blanks leave previous alone, so in content = "a>b" the quote still counts as following
        // the "=".
        if (!IsTagBlank(c))
            previous = c;
    }
    return std::string_view::npos;
}

std::size_t EndTagAfter(std::string_view text, std::size_t pos, std::string_view close) {
    if (!SameTextAt(text, pos, close))
        return std::string_view::npos;
    std::size_t i = pos + close.size();
    // Only blanks may come before the ">": "</title >" is accepted, while "</titles>" stops at the
    // "s" and gives npos.
    while (i < text.size() && IsTagBlank(text[i]))
        ++i;
    return i < text.size() && text[i] == '>' ? i + 1 : std::string_view::npos;
}

// Each call resumes at at_, reads a name, looks ahead for a "=" and takes the value if there is
// one. Name and value are views into the text given to the constructor, which must outlive them.
bool AttributeReader::Next(TagAttribute& attribute) {
    const std::string_view s = text_;
    std::size_t i = at_;
    while (i < s.size() && (IsTagBlank(s[i]) || s[i] == '/'))
        ++i;
    // Moving at_ to the end makes every later call return false as well.
    if (i >= s.size() || broken_) {
        at_ = s.size();
        return false;
    }
    const std::size_t nameStart = i;
    while (i < s.size() && !IsTagBlank(s[i]) && s[i] != '=' && s[i] != '/')
        ++i;
    // "/" ends a name only as the " />" of XHTML, which stands last.
    if (i < s.size() && s[i] == '/' && i == nameStart)
        ++i;
    // The name is empty when the attribute starts with "=". Reading still moves on, because the
    // "=" and its value are consumed below.
    attribute.name = s.substr(nameStart, i - nameStart);
    attribute.value = {};
    // j looks ahead over blanks while i stays at the end of the name. If no "=" follows, as in "a
    // b=c", the next call starts again from i and finds "b".
    std::size_t j = i;
    while (j < s.size() && IsTagBlank(s[j]))
        ++j;
    if (j < s.size() && s[j] == '=') {
        ++j;
        while (j < s.size() && IsTagBlank(s[j]))
            ++j;
        if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
            // Only the same kind of quote closes the value; the other kind inside it is plain
            // text.
            const std::size_t close = s.find(s[j], j + 1);
            if (close == std::string_view::npos) {
                // The flag stays set, so a caller that sees false can tell a value without an end
                // from the end of the attributes. The attribute then holds a name that must not be
                // used.
                broken_ = true;
                at_ = s.size();
                return false;
            }
            attribute.value = s.substr(j + 1, close - j - 1);
            // The next attribute may follow the closing quote without a blank: a="1"b="2" gives
            // two attributes.
            i = close + 1;
        } else {
            // Without quotes only a blank ends the value, so content=text/html keeps its "/".
            const std::size_t start = j;
            while (j < s.size() && !IsTagBlank(s[j]))
                ++j;
            attribute.value = s.substr(start, j - start);
            i = j;
        }
    }
    at_ = i;
    return true;
}

// Works in two steps: TagEnd finds the ">", then an AttributeReader goes through what lies
// between. The views in the result point into text, which must outlive it.
std::optional<MetaTag> ReadMetaTag(std::string_view text, std::size_t pos) {
    constexpr std::size_t kName = 5;  // "<meta"
    const std::size_t gt = TagEnd(text, pos + kName);
    if (gt == std::string_view::npos)
        return std::nullopt;
    MetaTag tag;
    tag.end = gt + 1;
    AttributeReader reader(text.substr(pos + kName, gt - pos - kName));
    // Becomes false once a value has run into markup. The loop still reads on, as only the content
    // is withheld for it.
    bool sound = true;
    // Flags are needed because an empty value counts too: after name="" a second name attribute is
    // ignored, which a test for an empty tag.name would not do.
    bool seenName = false, seenEquiv = false, seenCharset = false;
    std::optional<std::string_view> content;
    for (TagAttribute a; reader.Next(a);) {
        // A value holding a "<" took in the markup after it: its closing quote was missing.
        if (a.value.find('<') != std::string_view::npos)
            sound = false;
        // The first of two attributes of one name counts, as browsers have it.
        if (!seenName && SameName(a.name, "name")) {
            tag.name = a.value;
            seenName = true;
        } else if (!seenEquiv && SameName(a.name, "http-equiv")) {
            tag.httpEquiv = a.value;
            seenEquiv = true;
        } else if (!seenCharset && SameName(a.name, "charset")) {
            tag.charset = a.value;
            seenCharset = true;
        } else if (!content && SameName(a.name, "content")) {
            content = a.value;
        }
    }
    // Set last, when all attributes have been seen, since trouble may come after the content
    // attribute. nullopt means absent or unreliable, while content="" gives an empty value.
    if (sound && !reader.Broken())
        tag.content = content;
    return tag;
}

// Gives the "<" of the end tag, where the title's text stops. A place such as "</titles" is passed
// over and the search goes on behind it.
std::size_t HeadTags::TitleClose(std::size_t from) {
    for (std::size_t at = titleEnd_.From(from); at != std::string_view::npos;
         at = titleEnd_.From(at + 1)) {
        if (EndTagAfter(page_, at, "</title") != std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

bool HeadTags::Next(HeadTag& tag, RunControl* run) {
    const std::string_view s = page_;
    while (!done_ && at_ < s.size()) {
        const void* lt = std::memchr(s.data() + at_, '<', s.size() - at_);
        if (!lt)
            break;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
        // Stored before any way out of the loop, so that Position() points at the "<body" or at
        // the tag without an end when the walk stops there.
        at_ = i;
        if (run)
            run->tick();
        // One letter rules out most tags before any name is compared. A "<" that is the last
        // character gives '\0', which matches no case below.
        const char next = i + 1 < s.size() ? AsciiLower(s[i + 1]) : '\0';
        if (next == 'b' && SameTextAt(s, i, "<body")) {
            done_ = true;
            return false;
        }
        if (next == 't' && StartsTag(s, i, "<title")) {
            const std::size_t gt = TagEnd(s, i + 6);
            if (gt == std::string_view::npos)
                break;
            // The text up to the end tag is not searched for tags, so a "<meta" inside a title is
            // not reported.
            const std::size_t close = TitleClose(gt + 1);
            // For a title that never closes, control falls to the step at the loop's end, and meta
            // tags after that start tag are still found.
            if (close != std::string_view::npos) {
                // Reset first, as callers pass the same HeadTag again and nothing of the previous
                // tag may remain.
                tag = HeadTag{};
                tag.start = i;
                // Cannot be npos: TitleClose has just made the same test at this place. For
                // "<title>Hi</title>" gt is 6, close is 9, the text is the two characters from 7,
                // and end is 17.
                tag.end = EndTagAfter(s, close, "</title");
                tag.isTitle = true;
                tag.title = s.substr(gt + 1, close - gt - 1);
                at_ = tag.end;
                return true;
            }
        } else if (next == 'm' && StartsTag(s, i, "<meta")) {
            const std::optional<MetaTag> meta = ReadMetaTag(s, i);
            if (!meta)
                break;
            tag = HeadTag{};
            tag.start = i;
            tag.end = meta->end;
            tag.meta = *meta;
            at_ = tag.end;
            return true;
        }
        // Steps over the "<" alone; memchr then jumps to the next one, so other tags are never
        // parsed for their end.
        at_ = i + 1;
    }
    // Reached at the end of the page and from every break above, so each further call returns
    // false at once.
    done_ = true;
    return false;
}

std::size_t HeadTagEnd(std::string_view text, std::size_t pos) {
    if (!StartsTag(text, pos, "<head"))
        return std::string_view::npos;
    const std::size_t gt = TagEnd(text, pos + 5);
    // npos is passed on as it is, because npos + 1 would wrap around to 0 and look like a valid
    // position.
    return gt == std::string_view::npos ? gt : gt + 1;
}

std::optional<CodePage> CharsetCodePage(std::string_view name) {
    // The names browsers know for the two (the WHATWG Encoding Standard's labels).
    static constexpr std::string_view kUtf8[] = {
        "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"};
    static constexpr std::string_view kCp1252[] = {
        "ansi_x3.4-1968", "ascii",           "cp1252",     "cp819",     "csisolatin1",
        "ibm819",         "iso-8859-1",      "iso-ir-100", "iso8859-1", "iso88591",
        "iso_8859-1",     "iso_8859-1:1987", "l1",         "latin1",    "us-ascii",
        "windows-1252",   "x-cp1252"};
    // Attribute values arrive as written between their quotes, so " utf-8 " must lose its blanks
    // before the labels are compared whole.
    name = TrimBlanks(name);
    for (std::string_view label : kUtf8) {
        if (SameName(name, label))
            return CodePage::Utf8;
    }
    for (std::string_view label : kCp1252) {
        if (SameName(name, label))
            return CodePage::Cp1252;
    }
    return std::nullopt;
}

std::string_view DeclaredCharset(const MetaTag& tag) {
    // The charset attribute goes before http-equiv; an empty one counts as absent and lets the
    // content be tried.
    if (!tag.charset.empty())
        return tag.charset;
    if (tag.content && SameName(tag.httpEquiv, "content-type"))
        return CharsetOfContentType(*tag.content);
    return {};
}

std::optional<CodePage> DeclaredCodePage(std::string_view page) {
    HeadTags tags(page);
    for (HeadTag tag; tags.Next(tag);) {
        if (tag.isTitle)
            continue;
        // A first declaration with an unknown name ends the search with nullopt: a later, known
        // one is not tried, so "utf-16" followed by "utf-8" gives nullopt.
        if (const std::string_view name = DeclaredCharset(tag.meta); !name.empty())
            return CharsetCodePage(name);  // the first declaration counts
    }
    return std::nullopt;
}

std::optional<char32_t> ReferenceNumber(std::string_view digits) {
    unsigned base = 10;
    if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
        base = 16;
        digits.remove_prefix(1);
    }
    // Catches both "&#;" and "&#x;", which have no digits.
    if (digits.empty())
        return std::nullopt;
    char32_t value = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        // Cannot overflow: value was at most 0x10FFFF after the previous digit, so the largest
        // result here is 0x10FFFFF, well within 32 bits. "8212" goes through 8, 82, 821 to 8212,
        // the same number as "x2014".
        value = value * base + d;
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    // Zero and the surrogates 0xD800 to 0xDFFF come through here; DecodeReferences turns them
    // away, and other callers must do so themselves.
    return value;
}

std::string DecodeReferences(std::string_view text) {
    std::string out;
    // Everything before this position is already in out. Text is copied only when a reference is
    // replaced, so one that stays as written is carried along with its surroundings.
    std::size_t copied = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos;
         amp = text.find('&', amp + 1)) {
        const std::size_t semi = text.find(';', amp + 1);
        // With no ";" left, no later "&" can be a complete reference either.
        if (semi == std::string_view::npos)
            break;
        // The distance is the body's length plus one: "&thetasym;" gives 9 and just passes. It
        // also spares a lookup for a lone "&" whose next ";" is far off.
        if (semi - amp > kLongestName + 1)
            continue;  // longer than any name or number
        const std::string_view body = text.substr(amp + 1, semi - amp - 1);
        std::optional<char32_t> code;
        if (!body.empty() && body[0] == '#') {
            code = ReferenceNumber(body.substr(1));
        } else if (!body.empty() && body.size() <= kLongestName) {
            const auto* end = std::end(kNamedReferences);
            // lower_bound gives the first name not less than body, which may be a different one,
            // hence the test for equality after it.
            const auto* it = std::lower_bound(
                std::begin(kNamedReferences), end, body,
                [](const NamedReference& r, std::string_view name) { return r.name < name; });
            if (it != end && it->name == body)
                code = it->code;
        }
        // Leaves the reference in the text: copied does not move, and the search continues right
        // after the "&", so one that starts inside this body is still found.
        if (!code || *code == 0 || (*code >= 0xD800 && *code <= 0xDFFF))
            continue;
        // The numbers 128 to 159 stand for the characters of Windows-1252, as in browsers.
        const std::string written = *code >= 0x80 && *code < 0xA0
                                        ? FromCp1252(std::string(1, static_cast<char>(*code)))
                                        : CharFromCodePoint(*code);
        // "?" is how the code page says it lacks the character: the reference then stays.
        if (written == "?" && *code != U'?')
            continue;
        // For "a &amp; b", amp is 2 and semi is 6: "a " and "&" are appended, copied becomes 7,
        // and the last append adds " b".
        out.append(text, copied, amp - copied);
        out += written;
        copied = semi + 1;
        // The search resumes behind the ";" and never looks at what was written, so "&amp;lt;"
        // becomes "&lt;" and is not decoded a second time.
        amp = semi;
    }
    // Any replacement sets copied to semi + 1, which is above 0, so 0 means that nothing was
    // replaced and out is still empty.
    if (copied == 0)
        return std::string(text);
    out.append(text, copied, text.size() - copied);
    return out;
}

}  // namespace qv
