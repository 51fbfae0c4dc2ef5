// Text to HTML: one forward walk over the text that writes the page body as it goes. An
// address's end is searched once from left to right (the place found is remembered), and
// an e-mail address's start is looked up in what was written, which never reaches back
// past the last link or escape, so the walk stays linear in the text's length.
#include "tools/text/text2html.h"

#include <array>
#include <charconv>
#include <climits>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/StrToInt.h"
#include "core/TextFile.h"

namespace qv {
namespace {

constexpr std::string_view kSchemes[] = {"http://", "ftp://", "pnm://", "rtsp://"};

bool IsWebTerminator(char c) {
    switch (c) {
        case ' ':
        case '<':
        case '>':
        case '"':
        case ',':
        case '&':
        case ';':
            return true;
        default:
            return false;
    }
}

bool IsMailTerminator(char c) {
    return c == ':' || IsWebTerminator(c);
}

// ". ", "? ", "/ " and CR LF end an address too.
bool IsTerminatorPair(char first, char second) {
    return ((first == '.' || first == '?' || first == '/') && second == ' ') ||
           (first == '\r' && second == '\n');
}

// The first place at or after a position where an address ends. The walk only moves
// forward, so a place found stays the answer until the walk passes it.
class AddressEnd {
  public:
    AddressEnd(std::string_view text, bool (*isTerminator)(char))
        : text_(text), isTerminator_(isTerminator) {}
    std::size_t From(std::size_t from) {
        if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
            found_ = Search(from);
            searched_ = true;
        }
        return found_;
    }

  private:
    std::size_t Search(std::size_t from) const {
        const std::size_t n = text_.size();
        for (std::size_t j = from; j < n; ++j) {
            if (isTerminator_(text_[j]) || (j + 1 < n && IsTerminatorPair(text_[j], text_[j + 1])))
                return j;
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    bool (*isTerminator_)(char);
    std::size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

// Where an e-mail address begins in what was written of the text (from bodyStart on):
// right after the nearest e-mail terminator (both characters of a pair), or at the start.
std::size_t MailStart(std::string_view written, std::size_t bodyStart) {
    for (std::size_t i = written.size(); i-- > bodyStart;) {
        if (IsMailTerminator(written[i]))
            return i + 1;
        if (i + 1 < written.size() && IsTerminatorPair(written[i], written[i + 1]))
            return i + 2;
    }
    return bodyStart;
}

void AppendLink(std::string& out, std::string_view href, std::string_view shown) {
    out += "<a href=\"";
    out += href;
    out += "\">";
    out += shown;
    out += "</a>";
}

// Characters at which the walk may have to do something other than copy: the escapes,
// the at sign and the first letters of the schemes.
constexpr std::array<bool, 256> MakeSpecial(bool links) {
    std::array<bool, 256> t{};
    t['<'] = t['>'] = true;
    if (links) {
        for (unsigned char c : {'@', 'h', 'H', 'f', 'F', 'p', 'P', 'r', 'R'})
            t[c] = true;
    }
    return t;
}
constexpr std::array<bool, 256> kSpecialPlain = MakeSpecial(false);
constexpr std::array<bool, 256> kSpecialLinks = MakeSpecial(true);

}  // namespace

int HtmlFontSize(long long points) {
    if (points < 0 || points >= 36)
        return 7;
    if (points <= 9)
        return 1;
    if (points <= 11)
        return 2;
    if (points <= 13)
        return 3;
    if (points <= 17)
        return 4;
    if (points <= 23)
        return 5;
    return 6;
}

namespace {

// A text as an attribute value in double quotes: the characters that would end it or start
// markup are written as entities.
std::string AttributeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

TextTags MakeTextTags(const Text2HtmlOptions& options) {
    TextTags tags;
    bool font = false;
    if (!options.fontSize.empty()) {
        tags.open +=
            "<font size=\"" + std::to_string(HtmlFontSize(StrToInt(options.fontSize))) + "\">";
        font = true;
    }
    if (!options.fontName.empty()) {
        tags.open += "<font face=\"" + AttributeText(options.fontName) + "\">";
        font = true;
    }
    // One "</font>" closes both font tags.
    if (font)
        tags.close = "</font>";
    if (options.bold) {
        tags.open += "<b>";
        tags.close = "</b>" + tags.close;
    }
    if (options.italic) {
        tags.open += "<i>";
        tags.close = "</i>" + tags.close;
    }
    tags.open += "<pre>";
    tags.close += "</pre>";
    return tags;
}

namespace {

// Writes the text's body to out, after what out already holds.
void AppendBody(std::string& out, std::string_view text, bool links, RunControl* run) {
    const std::size_t n = text.size();
    const std::size_t bodyStart = out.size();
    AddressEnd webEnd(text, IsWebTerminator), mailEnd(text, IsMailTerminator);
    const auto& special = links ? kSpecialLinks : kSpecialPlain;
    std::size_t p = 0;
    while (p < n) {
        if (run)
            run->tick();
        if (links) {
            for (std::string_view scheme : kSchemes) {
                if (!SameTextAt(text, p, scheme))
                    continue;
                const std::size_t end = webEnd.From(p);
                if (end == std::string_view::npos)
                    continue;
                const std::string_view address = text.substr(p, end - p);
                AppendLink(out, address, address);
                p = end;  // a terminator: no scheme and no at sign begins there
            }
            if (text[p] == '@') {
                if (const std::size_t end = mailEnd.From(p); end != std::string_view::npos) {
                    const std::size_t start = MailStart(out, bodyStart);
                    std::string address = out.substr(start);
                    address += text.substr(p, end - p);
                    out.resize(start);
                    AppendLink(out, "mailto:" + address, address);
                    p = end;
                }
            }
        }
        const char c = text[p];
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            // Copy this character and the ordinary ones after it.
            std::size_t b = p + 1;
            while (b < n && !special[static_cast<unsigned char>(text[b])])
                ++b;
            out.append(text, p, b - p);
            p = b;
            continue;
        }
        ++p;
    }
}

}  // namespace

std::string TextToHtmlBody(std::string_view text, bool links, RunControl* run) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendBody(out, text, links, run);
    return out;
}

std::string TextToHtmlPage(std::string_view text, const TextTags& tags, bool links,
                           RunControl* run) {
    // The page says which character set its text is in, so browsers show it right.
    const std::string head = std::string("<html><head><meta charset=\"") +
                             (CurrentCodePage() == CodePage::Utf8 ? "utf-8" : "windows-1252") +
                             "\"></head><body>\r\n";
    constexpr std::string_view tail = "\r\n</body></html>";
    std::string page;
    // Room for the text with a few links and escapes, so the page is rarely copied.
    page.reserve(head.size() + tags.open.size() + text.size() + text.size() / 8 +
                 tags.close.size() + tail.size());
    page += head;
    page += tags.open;
    AppendBody(page, text, links, run);
    page += tags.close;
    page += tail;
    return page;
}

SkipRules Text2HtmlTool::Rules() const {
    SkipRules rules;
    rules.missing = MissingFileRule::PassOver;
    // A new file leaves the source untouched, so a read-only text is converted too.
    rules.readOnly = options.newFiles ? ReadOnlyRule::Process : ReadOnlyRule::LeaveAlone;
    rules.leaveBinaryAlone = true;
    return rules;
}

void Text2HtmlTool::Prepare() {
    tags_ = MakeTextTags(options);
}

void Text2HtmlTool::ProcessFile(const std::string& path, FileContext& ctx) {
    LineBreak style;
    const std::string text = LoadText(path, ctx, &style);
    const std::string page = TextToHtmlPage(text, tags_, options.links, &ctx.run);
    // A later run in the same window works on the new pages.
    SaveConverted(path, page, style, {".htm", options.newFiles, true}, ctx);
}

const OptionTable<Text2HtmlOptions>& Text2HtmlOptions::Table() {
    using O = Text2HtmlOptions;
    static const OptionTable<O> table{
        kText2HtmlId,
        {
            {.key = "FontName",
             .member = &O::fontName,
             .flag = "--font-name",
             .help = "Font face of the text (empty: none)",
             .valueName = "NAME"},
            {.key = "FontSize",
             .member = &O::fontSize,
             .flag = "--font-size",
             .help = "Font size in points, mapped to HTML sizes 1 to 7",
             .valueName = "POINTS"},
            {.key = "Bold", .member = &O::bold, .flag = "--bold", .help = "Bold text"},
            {.key = "Italic", .member = &O::italic, .flag = "--italic", .help = "Italic text"},
            {.key = "Urls2Links",
             .member = &O::links,
             .flag = "--links",
             .help = "Turn web and e-mail addresses into links",
             .offFlag = "--no-links",
             .offHelp = "Leave addresses as plain text"},
            {.key = "NewFiles",
             .member = &O::newFiles,
             .flag = "--new-files",
             .help = "Write each page to a new file with the extension .htm",
             .offFlag = "--in-place",
             .offHelp = "Write the page over the text, which then takes the extension .htm "
                        "unless that name is taken"},
        }};
    return table;
}

}  // namespace qv
