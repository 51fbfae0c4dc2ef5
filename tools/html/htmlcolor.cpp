// HTML colour manager: colour texts and values, the picture's relative path, the new body
// tag and the rewrite of every body start tag, and the batch tool.
#include "tools/html/htmlcolor.h"

#include <array>
#include <filesystem>
#include <vector>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/IniFile.h"
#include "core/TextFile.h"

namespace qv {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The folders of a path, from the root down, each as a plain name ("/" for the root).
std::vector<std::string> Folders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& part : folder) {
        if (!part.empty())
            names.push_back(part.string());
    }
    return names;
}

std::filesystem::path Absolute(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        p = std::filesystem::path(path);
    return p.lexically_normal();
}

void AppendAttribute(std::string& tag, std::string_view before, std::string_view value) {
    tag += before;
    tag += value;
    tag += '"';
}

}  // namespace

bool IsColorText(std::string_view text) {
    if (text.size() != 6)
        return false;
    for (char c : text) {
        if (HexDigit(c) < 0)
            return false;
    }
    return true;
}

std::optional<Rgb> ColorValue(std::string_view text) {
    if (!IsColorText(text))
        return std::nullopt;
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint8_t>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1]));
    };
    return Rgb{byte(0), byte(2), byte(4)};
}

std::string ColorText(Rgb color) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : {color.red, color.green, color.blue}) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string RelativePicturePath(std::string_view picture, std::string_view page) {
    const std::filesystem::path target = Absolute(picture);
    // Folder names are compared exactly: on Linux "News" and "news" are two folders.
    const std::vector<std::string> from = Folders(Absolute(page).parent_path());
    const std::vector<std::string> to = Folders(target.parent_path());
    std::size_t shared = 0;
    while (shared < from.size() && shared < to.size() && from[shared] == to[shared])
        ++shared;
    std::string path;
    for (std::size_t i = shared; i < from.size(); ++i)
        path += "../";
    for (std::size_t i = shared; i < to.size(); ++i)
        path += to[i] + "/";
    path += target.filename().string();
    return path;
}

std::string BodyTag(const HtmlColorOptions& o, std::string_view pagePath) {
    std::string tag = "<body";
    if (!o.picture.empty())
        AppendAttribute(tag, " background=\"", RelativePicturePath(o.picture, pagePath));
    const std::pair<const std::string*, std::string_view> colors[] = {
        {&o.bgColor, " bgcolor=\"#"},  {&o.textColor, " text=\"#"},   {&o.linkColor, " link=\"#"},
        {&o.vlinkColor, " vlink=\"#"}, {&o.alinkColor, " alink=\"#"},
    };
    for (const auto& [text, before] : colors) {
        if (IsColorText(*text))
            AppendAttribute(tag, before, *text);
    }
    tag += '>';
    return tag;
}

std::vector<std::size_t> TagEnds(std::string_view page, const std::vector<std::size_t>& from,
                                 RunControl* run) {
    // The scan of TagEnd is a machine of four states; walking the page backwards, the end a
    // scan in each state would reach from each position is known from the next position's.
    enum State { Outside, AfterEquals, InDouble, InSingle, kStates };
    constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::size_t> ends(from.size(), npos);
    if (from.empty())
        return ends;
    std::array<std::size_t, kStates> next;  // the ends for a scan at position i + 1
    next.fill(npos);
    std::size_t wanted = from.size();  // from[wanted - 1] is the next start to answer, going back
    while (wanted > 0 && from[wanted - 1] >= page.size())
        --wanted;
    for (std::size_t i = page.size(); i-- > from.front() && wanted > 0;) {
        if (run)
            run->tick();
        const char c = page[i];
        std::array<std::size_t, kStates> here;
        if (c == '>') {
            here[Outside] = here[AfterEquals] = i;
        } else if (IsTagBlank(c)) {
            here[Outside] = next[Outside];
            here[AfterEquals] = next[AfterEquals];
        } else {
            here[Outside] = next[c == '=' ? AfterEquals : Outside];
            here[AfterEquals] = c == '"'    ? next[InDouble]
                                : c == '\'' ? next[InSingle]
                                : c == '='  ? next[AfterEquals]
                                            : next[Outside];
        }
        here[InDouble] = c == '"' ? next[Outside] : next[InDouble];
        here[InSingle] = c == '\'' ? next[Outside] : next[InSingle];
        next = here;
        while (wanted > 0 && from[wanted - 1] == i) {
            ends[wanted - 1] = here[Outside];
            --wanted;
        }
    }
    return ends;
}

std::string RewriteBodyTags(std::string_view page, std::string_view bodyTag, RunControl* run) {
    constexpr std::string_view kBody = "<body";
    std::string out;
    out.reserve(page.size() + bodyTag.size());
    std::size_t copied = 0;  // the page before this is in out
    const auto replace = [&](std::size_t at, std::size_t end) {
        out.append(page, copied, at - copied);
        out += bodyTag;
        copied = end + 1;
    };
    std::size_t at = FindText(page, kBody);
    // Each tag's end is found by a scan from the tag on. A scan that finds none has gone to
    // the page's end inside a quoted value that never closes, and so would the scan of every
    // later tag, one after the other: from then on the ends of all remaining tags come
    // from one walk of the page.
    for (; at != std::string_view::npos; at = FindText(page, kBody, copied)) {
        if (run)
            run->tick();
        const std::size_t end = TagEnd(page, at + kBody.size());
        if (end == std::string_view::npos)
            break;
        replace(at, end);
    }
    if (at != std::string_view::npos) {
        std::vector<std::size_t> starts;
        for (std::size_t tag = at; tag != std::string_view::npos;
             tag = FindText(page, kBody, tag + 1)) {
            if (run)
                run->tick();
            starts.push_back(tag + kBody.size());
        }
        const std::vector<std::size_t> ends = TagEnds(page, starts, run);
        for (std::size_t t = 0; t < starts.size(); ++t) {
            const std::size_t tag = starts[t] - kBody.size();
            if (tag >= copied && ends[t] != std::string_view::npos)
                replace(tag, ends[t]);
        }
    }
    out.append(page.substr(copied));
    return out;
}

SkipRules HtmlColor::Rules() const {
    SkipRules rules;
    rules.missing = MissingFileRule::PassOver;
    rules.readOnly = ReadOnlyRule::LeaveAlone;
    rules.leaveBinaryAlone = true;
    return rules;
}

void HtmlColor::ProcessFile(const std::string& path, FileContext& ctx) {
    LineBreak style = LineBreak::CrLf;
    const std::string page = LoadText(path, ctx, &style);
    // The options are read for each file, so a change made during a run applies from the
    // next file on; the picture's path depends on the page's folder.
    const std::string result = RewriteBodyTags(page, BodyTag(options, path), &ctx.run);
    SaveInPlace(path, result, style, ctx);
}

const OptionTable<HtmlColorOptions>& HtmlColorOptions::Table() {
    using O = HtmlColorOptions;
    static const OptionTable<O> table{
        kHtmlColorId,
        {
            {.key = "bgcolor",
             .member = &O::bgColor,
             .flag = "--bgcolor",
             .help = "The background colour (six hexadecimal digits; anything else: none)",
             .valueName = "RRGGBB"},
            {.key = "fontcolor",
             .member = &O::textColor,
             .flag = "--text-color",
             .help = "The text colour",
             .valueName = "RRGGBB"},
            {.key = "linkcolor",
             .member = &O::linkColor,
             .flag = "--link-color",
             .help = "The colour of links",
             .valueName = "RRGGBB"},
            {.key = "vlinkcolor",
             .member = &O::vlinkColor,
             .flag = "--vlink-color",
             .help = "The colour of visited links",
             .valueName = "RRGGBB"},
            {.key = "alinkbgcolor",
             .member = &O::alinkColor,
             .flag = "--alink-color",
             .help = "The colour of active links",
             .valueName = "RRGGBB"},
            {.member = &O::picture,
             .flag = "--background",
             .help = "The background picture (written relative to each page)",
             .valueName = "PICTURE"},
        }};
    return table;
}

}  // namespace qv
