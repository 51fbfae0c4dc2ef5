// HTML passport: the field expansion, the removal pass over the part of the page before the
// body, the head block and its insertion, and the batch tool. One walk of the head finds the
// tags whose values the codes read and which the removal takes out; the removal then copies
// the page once, leaving those tags out, instead of cutting them out of it one by one.
#include "tools/html/htmlpassport.h"

#include <array>
#include <optional>
#include <vector>

#include "core/CodePage.h"
#include "core/Converted.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/ShortDate.h"
#include "core/TextBetween.h"
#include "core/TextFile.h"
#include "core/TextScan.h"
#include "tools/html/htmltag.h"

namespace qv {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// How each tag is written in the head block. The author tag is written with a capital A;
// reading and removal ignore case, so the next run finds it.
constexpr std::string_view kTitleOpen = "<title>";
constexpr std::string_view kTitleClose = "</title>";
constexpr std::string_view kKeywordsOpen = "<meta name=\"keywords\" content=\"";
constexpr std::string_view kDescriptionOpen = "<meta name=\"description\" content=\"";
constexpr std::string_view kAuthorWrite = "<meta name=\"Author\" content=\"";
constexpr std::string_view kMetaClose = "\">";
constexpr std::string_view kNoCache = "<meta http-equiv=\"Pragma\" content=\"no-cache\">";

// The page's own values, in the order of the codes %%3 to %%6.
enum PassportValue { kTitle, kKeywords, kDescription, kAuthor, kValueCount };

// The names of the meta tags that hold keywords, description and author.
constexpr std::array<std::pair<std::string_view, PassportValue>, 3> kMetaNames = {{
    {"keywords", kKeywords},
    {"description", kDescription},
    {"author", kAuthor},
}};

// The tags the passport takes from the part of a page before its body: every title element,
// every keywords, description and author meta tag whose content can be read, and every
// no-cache pragma tag. The same walk gives the values the codes read and the stretches the
// removal takes out, so a tag is removed exactly when its value was read.
struct PassportHead {
    std::array<std::optional<std::string_view>, kValueCount> values;  // the first of each
    std::vector<std::pair<std::size_t, std::size_t>> removed;         // from, to
};

// What removing the tag from start to end takes out: a tag that stands alone on its line
// (blanks around it at most) takes its whole line with it, so that the block written in its
// place does not leave an empty line behind at every run.
std::pair<std::size_t, std::size_t> TagLine(std::string_view page, std::size_t start,
                                            std::size_t end) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t from = start;
    while (from > 0 && blank(page[from - 1]))
        --from;
    if (from > 0 && page[from - 1] != '\n' && page[from - 1] != '\r')
        return {start, end};
    std::size_t to = end;
    while (to < page.size() && blank(page[to]))
        ++to;
    if (to == page.size() || (page[to] != '\n' && page[to] != '\r'))
        return {start, end};
    to += page.compare(to, 2, "\r\n") == 0 ? 2 : 1;
    return {from, to};
}

PassportHead ReadPassportHead(std::string_view page, RunControl* run) {
    PassportHead head;
    HeadTags tags(page);
    for (HeadTag tag; tags.Next(tag, run);) {
        std::optional<std::string_view> value;
        PassportValue kind = kValueCount;
        if (tag.isTitle) {
            kind = kTitle;
            value = tag.title;
        } else if (SameName(tag.meta.httpEquiv, "pragma")) {
            // Only the tag that the no-cache option writes: another pragma is the page's own.
            if (!tag.meta.content || !SameName(*tag.meta.content, "no-cache"))
                continue;
        } else {
            for (const auto& [name, which] : kMetaNames) {
                if (SameName(tag.meta.name, name))
                    kind = which;
            }
            // A tag whose value cannot be read stays where it is.
            if (kind == kValueCount || !tag.meta.content)
                continue;
            value = tag.meta.content;
        }
        if (kind != kValueCount && !head.values[kind])
            head.values[kind] = value;
        head.removed.push_back(TagLine(page, tag.start, tag.end));
    }
    return head;
}

// The text of a code's value for one page.
std::string CodeValue(char code, const std::string& path, const PassportHead& head,
                      std::string_view page, const HtmlPassportOptions& o, RunControl* run) {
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
        case '4':
        case '5':
        case '6':
            return std::string(head.values[code - '3'].value_or(std::string_view()));
        case '7':
            return TextBetween(page, o.open7, o.close7, run);
        case '8':
            return TextBetween(page, o.open8, o.close8, run);
        default:
            return {};
    }
}

std::string Expand(std::string_view field, const std::string& path, const PassportHead& head,
                   std::string_view page, const HtmlPassportOptions& delimiters, RunControl* run) {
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
                value = CodeValue(digit, path, head, page, delimiters, run);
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

std::string Remove(std::string_view page, const PassportHead& head) {
    std::string out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (const auto& [from, to] : head.removed) {
        out.append(page, copied, from - copied);
        copied = to;
    }
    out.append(page.substr(copied));
    return out;
}

void AppendPart(std::string& block, std::string_view before, std::string_view value,
                std::string_view after) {
    block += kLineBreak;
    block += before;
    block += value;
    block += after;
}

// A value inside the double quotes of a content attribute: a double quote in it (a value read
// from single quotes, or typed) is written as its reference, so the value ends where it should.
void AppendMeta(std::string& block, std::string_view before, std::string_view value) {
    std::string quoted;
    for (std::size_t at = 0;;) {
        const std::size_t quote = value.find('"', at);
        quoted.append(value, at, quote == std::string_view::npos ? value.npos : quote - at);
        if (quote == std::string_view::npos)
            break;
        quoted += "&quot;";
        at = quote + 1;
    }
    AppendPart(block, before, quoted, kMetaClose);
}

}  // namespace

std::string ExpandPassportField(std::string_view field, const std::string& path,
                                std::string_view page, const HtmlPassportOptions& delimiters,
                                RunControl* run) {
    return Expand(field, path, ReadPassportHead(page, run), page, delimiters, run);
}

std::string RemoveHeadTags(std::string_view page, RunControl* run) {
    return Remove(page, ReadPassportHead(page, run));
}

std::string HeadBlock(const PassportValues& values, bool noCache) {
    std::string block;
    if (!values.title.empty())
        AppendPart(block, kTitleOpen, values.title, kTitleClose);
    if (!values.keywords.empty())
        AppendMeta(block, kKeywordsOpen, values.keywords);
    if (!values.description.empty())
        AppendMeta(block, kDescriptionOpen, values.description);
    if (!values.author.empty())
        AppendMeta(block, kAuthorWrite, values.author);
    if (noCache)
        AppendPart(block, kNoCache, {}, {});
    return block;
}

std::string InsertHeadBlock(std::string_view page, const PassportValues& values, bool noCache) {
    const std::string block = HeadBlock(values, noCache);
    std::string out;
    out.reserve(page.size() + block.size() + 32);
    // Only a head or html tag before the body will do: the block after the body's start
    // would not be read again.
    const std::string_view beforeBody = page.substr(0, FindText(page, "<body"));
    for (std::size_t head = FindText(beforeBody, "<head"); head != std::string_view::npos;
         head = FindText(beforeBody, "<head", head + 1)) {
        if (const std::size_t at = HeadTagEnd(page, head); at != std::string_view::npos) {
            out.append(page.substr(0, at)).append(block).append(page.substr(at));
            return out;
        }
    }
    if (const std::size_t html = FindText(beforeBody, "<html"); html != std::string_view::npos) {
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
    const PassportHead head = ReadPassportHead(page, run);
    PassportValues values{
        Expand(options.title, path, head, page, options, run),
        Expand(options.keywords, path, head, page, options, run),
        Expand(options.description, path, head, page, options, run),
        Expand(options.author, path, head, page, options, run),
    };
    const std::string cleaned = Remove(page, head);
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
