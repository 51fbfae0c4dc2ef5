// HTML to text: a single forward walk over the page that writes the text as it goes. The
// searches for a tag's closing text remember where they found it, so a page full of
// unclosed openings is still searched only once from left to right.
#include "tools/html/html2text.h"

#include <array>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/TextFile.h"
#include "core/TextScan.h"
#include "tools/html/htmltag.h"

namespace qv {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kParagraphBreak = "\r\n\r\n";

// Closing tags that write a fixed text and are passed whole.
struct ClosingTag {
    std::string_view tag, written;
    bool endsParagraph;
};
constexpr ClosingTag kClosingTags[] = {
    {"</div>", kLineBreak, false}, {"</h1>", kLineBreak, false}, {"</h2>", kLineBreak, false},
    {"</h3>", kLineBreak, false},  {"</h4>", kLineBreak, false}, {"</h5>", kLineBreak, false},
    {"</h6>", kLineBreak, false},  {"</li>", kLineBreak, false}, {"</p>", kParagraphBreak, true},
    {"</td>", kLineBreak, false},
};

struct NamedEntity {
    std::string_view entity, written;
};
constexpr NamedEntity kEntities[] = {
    {"&quot;", "\""}, {"&nbsp;", " "}, {"&laquo;", "\""}, {"&raquo;", "\""},
    {"&lt;", "<"},    {"&gt;", ">"},   {"&copy;", "(c)"}, {"&mdash;", " - "},
};

// A numeric entity's ";" stands at most this many characters after its "&" (four digits);
// the "x" of a hexadecimal one does not count against it.
constexpr std::size_t kNumericReach = 6;

const std::string kRule = std::string(kLineBreak) + std::string(73, '-') + std::string(kLineBreak);

bool IsBlankOrBreak(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

// Characters at which the walk may have to do something other than copy.
constexpr std::array<bool, 256> MakeSpecial() {
    std::array<bool, 256> t{};
    t['<'] = t['&'] = t[' '] = t['\r'] = true;
    return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

class Converter {
  public:
    Converter(std::string_view page, bool linkAddresses)
        : s_(page),
          links_(linkAddresses),
          tagEnd_(page, ">"),
          formEnd_(page, "</form>"),
          scriptEnd_(page, "</script>"),
          linkEnd_(page, "</a>") {}

    std::optional<std::string> Run(RunControl* run) {
        const std::size_t L = s_.size();
        if (L == 0)
            return std::string();
        out_.reserve(L / 2);
        std::size_t a = FindText(s_, "<body");
        if (a == std::string_view::npos)
            a = 0;
        unsigned steps = 0;
        // The last character (the LF of the final line break) is never taken.
        while (a + 1 < L) {
            if (run)
                run->tick();
            const char c = s_[a];
            if (c == '<') {
                const char next = AsciiLower(s_[a + 1]);
                if (next == 'p' && SameTextAt(s_, a, "<pre>"))
                    inPre_ = true;
                else if (next == '/' && SameTextAt(s_, a, "</pre>"))
                    inPre_ = false;
                else if (next == '/' && SameTextAt(s_, a, "</body>"))
                    break;
            }
            // Outside pre text a run of blanks and line breaks is one blank.
            if (!inPre_ && (c == ' ' || c == '\r') && IsBlankOrBreak(s_[a + 1])) {
                out_ += ' ';
                a += 2;
                while (a < L && IsBlankOrBreak(s_[a]))
                    ++a;
                continue;
            }
            if (c == '<') {
                if (const std::size_t next = Tag(a); next != std::string_view::npos) {
                    a = next;
                    continue;
                }
            } else if (c == '&') {
                if (const std::size_t next = Entity(a); next != std::string_view::npos) {
                    a = next;
                    continue;
                }
            }
            // Copy this character and the ordinary ones after it.
            std::size_t b = a + 1;
            while (b + 1 < L && !kSpecial[static_cast<unsigned char>(s_[b])])
                ++b;
            out_.append(s_, a, b - a);
            a = b;
            if (run && (++steps & 0x3F) == 0 && run->stopRequested())
                return std::nullopt;
        }
        return std::move(out_);
    }

  private:
    // The tag table at a "<": writes what the tag stands for and returns the position after
    // it, or npos when no row acts (the "<" is then copied). At most one named row can
    // match at a position, so only the rows whose tag has the letter after "<" are tried
    // (ASCII letters match only themselves in either case, in both code pages); a row
    // whose closing text is missing leaves the tag to the last two rows.
    std::size_t Tag(std::size_t a) {
        switch (a + 1 < s_.size() ? AsciiLower(s_[a + 1]) : '\0') {
            case '/':
                for (const auto& t : kClosingTags) {
                    if (SameTextAt(s_, a, t.tag)) {
                        out_ += t.written;
                        if (t.endsParagraph)
                            paragraphMark_ = false;
                        return a + t.tag.size();
                    }
                }
                break;
            case 'l':
                if (SameTextAt(s_, a, "<li>")) {
                    out_ += "-- ";
                    return a + 4;
                }
                break;
            case 'u':
                if (SameTextAt(s_, a, "<ul>")) {
                    out_ += kLineBreak;
                    return a + 4;
                }
                break;
            case 'c':
                if (SameTextAt(s_, a, "<center>")) {
                    out_ += kLineBreak;
                    return a + 8;
                }
                break;
            case 'b':
                if (SameTextAt(s_, a, "<br>")) {
                    out_ += kLineBreak;
                    return a + 4;
                }
                break;
            case 'f':
                if (!inPre_ && SameTextAt(s_, a, "<form")) {
                    if (const std::size_t end = formEnd_.From(a + 5); end != std::string_view::npos)
                        return end + 7;
                }
                break;
            case 's':
                if (SameTextAt(s_, a, "<script")) {
                    if (const std::size_t end = scriptEnd_.From(a + 7);
                        end != std::string_view::npos)
                        return end + 9;
                }
                break;
            case 'a':
                if (links_ && IsLinkStart(a)) {
                    if (const std::size_t end = linkEnd_.From(a + 2);
                        end != std::string_view::npos) {
                        const std::string address = LinkAddress(s_.substr(a, end - a));
                        if (!address.empty()) {
                            out_ += " [";
                            out_ += address;
                            out_ += "] ";
                        }
                        return end;  // the "</a>" is then passed as a tag of its own
                    }
                }
                break;
            case 'p':
                if (SameTextAt(s_, a, "<p")) {
                    const std::size_t gt = tagEnd_.From(a + 2);
                    if (gt == std::string_view::npos)
                        return gt;
                    if (paragraphMark_)
                        out_ += kParagraphBreak;
                    paragraphMark_ = true;
                    return gt + 1;
                }
                break;
            default:
                break;
        }
        const std::size_t gt = tagEnd_.From(a + 1);
        if (gt == std::string_view::npos)
            return std::string_view::npos;
        if (SameTextAt(s_, a, "<hr"))
            out_ += kRule;
        return gt + 1;
    }

    // "<a" opens a link only as the tag a itself: abbr, area or address are other tags.
    bool IsLinkStart(std::size_t a) const {
        if (!SameTextAt(s_, a, "<a") || a + 2 >= s_.size())
            return false;
        const char next = s_[a + 2];
        return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>';
    }

    // The entity table at a "&": returns the position after the entity, or npos when
    // none acts (the "&" is then copied).
    std::size_t Entity(std::size_t a) {
        for (const auto& e : kEntities) {
            if (SameTextAt(s_, a, e.entity)) {
                out_ += e.written;
                return a + e.entity.size();
            }
        }
        if (a + 1 >= s_.size() || s_[a + 1] != '#')
            return std::string_view::npos;
        const bool hex = a + 2 < s_.size() && (s_[a + 2] == 'x' || s_[a + 2] == 'X');
        const std::size_t reach = std::min(a + kNumericReach + (hex ? 2 : 1), s_.size());
        const std::size_t semi = s_.substr(0, reach).find(';', a + 2);
        if (semi == std::string_view::npos)
            return std::string_view::npos;
        const auto number = ReferenceNumber(s_.substr(a + 2, semi - a - 2));
        if (!number || *number == 0)
            return std::string_view::npos;
        out_ += CharFromCodePoint(*number);
        return semi + 1;
    }

    std::string_view s_;
    bool links_;
    std::string out_;
    bool inPre_ = false;
    bool paragraphMark_ = true;
    NextPlace tagEnd_, formEnd_, scriptEnd_, linkEnd_;
};

}  // namespace

std::string LinkAddress(std::string_view stretch) {
    const std::size_t href = FindText(stretch, "href=");
    if (href == std::string_view::npos)
        return {};
    const std::size_t start = href + 5;
    // A tab or a line break inside the tag ends the address as a blank does.
    const std::size_t end = stretch.find_first_of(" \t\r\n>", start);
    if (end == std::string_view::npos)
        return {};
    std::string_view address = stretch.substr(start, end - start);
    if (!address.empty() && address.front() == '"')
        address.remove_prefix(1);
    if (!address.empty() && address.back() == '"')
        address.remove_suffix(1);
    return std::string(address);
}

std::optional<std::string> HtmlToText(std::string_view page, bool linkAddresses, RunControl* run) {
    // A page that names its character set is read in it; bytes that set cannot decode pass
    // through as they are, as every other byte of a page that names none.
    if (const auto declared = DeclaredCodePage(page); declared && *declared != CurrentCodePage())
        return Converter(FromCodePage(page, *declared), linkAddresses).Run(run);
    return Converter(page, linkAddresses).Run(run);
}

SkipRules Html2TextTool::Rules() const {
    SkipRules rules;
    rules.missing = MissingFileRule::PassOver;
    // A new file leaves the source untouched, so a read-only page is converted too.
    rules.readOnly = options.newFiles ? ReadOnlyRule::Process : ReadOnlyRule::LeaveAlone;
    rules.leaveBinaryAlone = true;
    return rules;
}

void Html2TextTool::ProcessFile(const std::string& path, FileContext& ctx) {
    LineBreak style;
    const std::string page = LoadText(path, ctx, &style);
    const std::optional<std::string> text = HtmlToText(page, options.linkAddresses, &ctx.run);
    // A stop abandons the conversion in hand: that file is not written.
    if (!text || ctx.run.stopRequested())
        return;
    SaveConverted(path, *text, style, {".txt", options.newFiles, false}, ctx);
}

const OptionTable<Html2TextOptions>& Html2TextOptions::Table() {
    using O = Html2TextOptions;
    static const OptionTable<O> table{
        kHtml2TextId,
        {
            {.key = "LinkAddr",
             .member = &O::linkAddresses,
             .flag = "--link-addresses",
             .help = "Type link addresses after links",
             .offFlag = "--no-link-addresses",
             .offHelp = "Keep the links' own text"},
            {.key = "NewFiles",
             .member = &O::newFiles,
             .flag = "--new-files",
             .help = "Write each text to a new file with the extension .txt",
             .offFlag = "--in-place",
             .offHelp = "Write the text over the page, which then takes the extension .txt "
                        "unless that name is taken"},
        }};
    return table;
}

}  // namespace qv
