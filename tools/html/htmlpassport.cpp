// HTML passport: the field expansion, the removal pass over the part of the page before the
// body, the head block and its insertion, and the batch tool. The removal pass copies the
// page once, leaving out the removed tags, instead of cutting them out of it one by one.
#include "tools/html/htmlpassport.h"

#include <array>
#include <optional>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/ShortDate.h"
#include "core/TextBetween.h"
#include "core/TextFile.h"
#include "core/TextScan.h"

namespace qv {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// How each tag is read by the codes and written in the head block. The author tag is
// written with a capital A; reading and removal ignore case, so the next run finds it.
constexpr std::string_view kTitleOpen = "<title>";
constexpr std::string_view kTitleClose = "</title>";
constexpr std::string_view kKeywordsOpen = "<meta name=\"keywords\" content=\"";
constexpr std::string_view kDescriptionOpen = "<meta name=\"description\" content=\"";
constexpr std::string_view kAuthorRead = "<meta name=\"author\" content=\"";
constexpr std::string_view kAuthorWrite = "<meta name=\"Author\" content=\"";
constexpr std::string_view kMetaClose = "\">";
constexpr std::string_view kNoCache = "<meta http-equiv=\"Pragma\" content=\"no-cache\">";

// The starts of the meta tags the removal pass takes away, through their first ">". Only
// this exact form is known: name first, one blank after "meta", the value in quotes.
constexpr std::array<std::string_view, 3> kRemovedMetaStarts = {
    "<meta name=\"keywords\"",
    "<meta name=\"description\"",
    "<meta name=\"Author\"",
};

// The text of a code's value for one page.
std::string CodeValue(char code, const std::string& path, std::string_view page,
                      const HtmlPassportOptions& o, RunControl* run) {
    switch (code) {
        case '1': {
            const std::string name = ExtractFileName(path);
            return name.substr(0, name.size() - ExtractFileExt(name).size());
        }
        case '2': {
            const auto time = FileChangeTime(path);
            return time ? ShortDateString(*time) : std::string();
        }
        case '3':
            return TextBetween(page, kTitleOpen, kTitleClose, run);
        case '4':
            return TextBetween(page, kKeywordsOpen, kMetaClose, run);
        case '5':
            return TextBetween(page, kDescriptionOpen, kMetaClose, run);
        case '6':
            return TextBetween(page, kAuthorRead, kMetaClose, run);
        case '7':
            return TextBetween(page, o.open7, o.close7, run);
        case '8':
            return TextBetween(page, o.open8, o.close8, run);
        default:
            return {};
    }
}

void AppendPart(std::string& block, std::string_view before, std::string_view value,
                std::string_view after) {
    block += kLineBreak;
    block += before;
    block += value;
    block += after;
}

}  // namespace

std::string ExpandPassportField(std::string_view field, const std::string& path,
                                std::string_view page, const HtmlPassportOptions& delimiters,
                                RunControl* run) {
    std::string out;
    // A code used twice in a field is worked out once.
    std::array<std::optional<std::string>, 8> values;
    std::size_t i = 0;
    while (i + 3 <= field.size()) {
        if (run)
            run->tick();
        const char digit = field[i + 2];
        if (field[i] == '%' && field[i + 1] == '%' && digit >= '1' && digit <= '8') {
            auto& value = values[static_cast<std::size_t>(digit - '1')];
            if (!value)
                value = CodeValue(digit, path, page, delimiters, run);
            out += *value;
            i += 3;
        } else {
            out += field[i];
            ++i;
        }
    }
    out.append(field.substr(i));
    return out;
}

std::string RemoveHeadTags(std::string_view page, RunControl* run) {
    std::string out;
    out.reserve(page.size());
    NextPlace titleEnd(page, kTitleClose);
    NextPlace tagEnd(page, ">");
    std::size_t i = 0;
    while (i < page.size()) {
        if (page[i] != '<') {
            const std::size_t next = std::min(page.find('<', i), page.size());
            out.append(page, i, next - i);
            i = next;
            continue;
        }
        if (run)
            run->tick();
        // The checks, in order; a removal brings the text behind the tag to this position,
        // and that is checked again from the first check on.
        bool removed = true;
        while (removed && i < page.size()) {
            removed = false;
            if (SameTextAt(page, i, kTitleOpen)) {
                if (const std::size_t end = titleEnd.From(i + kTitleOpen.size());
                    end != std::string_view::npos) {
                    i = end + kTitleClose.size();
                    removed = true;
                    continue;
                }
            }
            for (std::string_view start : kRemovedMetaStarts) {
                if (!SameTextAt(page, i, start))
                    continue;
                if (const std::size_t end = tagEnd.From(i + start.size());
                    end != std::string_view::npos) {
                    i = end + 1;
                    removed = true;
                }
                break;  // the starts differ from each other, so no other one is here
            }
            if (removed)
                continue;
            if (SameTextAt(page, i, kNoCache)) {
                i += kNoCache.size();
                removed = true;
            }
        }
        if (i >= page.size())
            break;
        // Tags at and after the first body tag are left alone.
        if (SameTextAt(page, i, "<body")) {
            out.append(page.substr(i));
            break;
        }
        // An ordinary character, or a "<" that starts no removed tag: kept.
        out += page[i];
        ++i;
    }
    return out;
}

std::string HeadBlock(const PassportValues& values, bool noCache) {
    std::string block;
    if (!values.title.empty())
        AppendPart(block, kTitleOpen, values.title, kTitleClose);
    if (!values.keywords.empty())
        AppendPart(block, kKeywordsOpen, values.keywords, kMetaClose);
    if (!values.description.empty())
        AppendPart(block, kDescriptionOpen, values.description, kMetaClose);
    if (!values.author.empty())
        AppendPart(block, kAuthorWrite, values.author, kMetaClose);
    if (noCache)
        AppendPart(block, kNoCache, {}, {});
    return block;
}

std::string InsertHeadBlock(std::string_view page, const PassportValues& values, bool noCache) {
    const std::string block = HeadBlock(values, noCache);
    std::string out;
    out.reserve(page.size() + block.size() + 32);
    if (const std::size_t head = FindText(page, "<head>"); head != std::string_view::npos) {
        const std::size_t at = head + 6;
        out.append(page.substr(0, at)).append(block).append(page.substr(at));
        return out;
    }
    if (const std::size_t html = FindText(page, "<html"); html != std::string_view::npos) {
        if (const std::size_t gt = page.find('>', html); gt != std::string_view::npos) {
            out.append(page.substr(0, gt + 1)).append("<head>").append(block).append("</head>");
            out.append(page.substr(gt + 1));
            return out;
        }
    }
    out.append("<html><head>").append(block).append("</head>").append(page);
    return out;
}

std::string WritePassport(std::string_view page, const std::string& path,
                          const HtmlPassportOptions& options, RunControl* run) {
    PassportValues values{
        ExpandPassportField(options.title, path, page, options, run),
        ExpandPassportField(options.keywords, path, page, options, run),
        ExpandPassportField(options.description, path, page, options, run),
        ExpandPassportField(options.author, path, page, options, run),
    };
    const std::string cleaned = RemoveHeadTags(page, run);
    // A single blank is how a field asks for its tag to go: the old one is removed above
    // and no new one is written.
    for (std::string* value :
         {&values.title, &values.keywords, &values.description, &values.author}) {
        if (*value == " ")
            value->clear();
    }
    return InsertHeadBlock(cleaned, values, options.noCache);
}

SkipRules HtmlPassport::Rules() const {
    SkipRules rules;
    rules.missing = MissingFileRule::LeaveAlone;
    rules.readOnly = ReadOnlyRule::LeaveAlone;
    rules.leaveBinaryAlone = true;
    return rules;
}

void HtmlPassport::Prepare() {
    const std::pair<std::string*, const char*> fields[] = {
        {&options.title, "%%3"},
        {&options.keywords, "%%4"},
        {&options.description, "%%5"},
        {&options.author, "%%6"},
    };
    for (const auto& [field, code] : fields) {
        if (field->empty())
            *field = code;
    }
}

void HtmlPassport::ProcessFile(const std::string& path, FileContext& ctx) {
    LineBreak style = LineBreak::CrLf;
    const std::string page = LoadText(path, ctx, &style);
    const std::string result = WritePassport(page, path, options, &ctx.run);
    SaveInPlace(path, result, style, ctx);
}

const OptionTable<HtmlPassportOptions>& HtmlPassportOptions::Table() {
    using O = HtmlPassportOptions;
    static const OptionTable<O> table{
        kHtmlPassportId,
        {
            {.key = "NoCache",
             .member = &O::noCache,
             .flag = "--no-cache",
             .help = "Write a meta tag that asks browsers not to cache the page"},
            {.key = "Title",
             .member = &O::title,
             .flag = "--title",
             .help = "The title (empty: the page's own, %%3; a single blank: none)",
             .valueName = "FIELD"},
            {.key = "Keywords",
             .member = &O::keywords,
             .flag = "--keywords",
             .help = "The keywords, separated by commas (empty: the page's own, %%4)",
             .valueName = "FIELD"},
            {.key = "Description",
             .member = &O::description,
             .flag = "--description",
             .help = "The description (empty: the page's own, %%5)",
             .valueName = "FIELD"},
            {.key = "Author",
             .member = &O::author,
             .flag = "--author",
             .help = "The author (empty: the page's own, %%6)",
             .valueName = "FIELD"},
        }};
    return table;
}

}  // namespace qv
