// HTML quick info: the walk that reads a page's tags, the row of a page, the comparison of
// rows by a column, and the listing tool. The walk visits only the "<" of the text and
// remembers where the next "</title>" and ">" are, so a page full of unclosed tags is still
// read in one pass.
#include "tools/html/htmlqinfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/ShortDate.h"
#include "core/TextFile.h"
#include "core/TextScan.h"

namespace qv {
namespace {

constexpr std::string_view kTitleOpen = "<title>";
constexpr std::string_view kTitleClose = "</title>";
constexpr std::string_view kBody = "<body";

// The meta tags, each with the member its value goes to.
struct MetaTag {
    std::string_view start;
    std::string PageTags::*value;
};
constexpr std::array<MetaTag, 4> kMetaTags = {{
    {"<meta name=\"description\" content=\"", &PageTags::description},
    {"<meta name=\"keywords\" content=\"", &PageTags::keywords},
    {"<meta name=\"author\" content=\"", &PageTags::author},
    {"<meta name=\"GENERATOR\" content=\"", &PageTags::generator},
}};

bool IsNumberColumn(QInfoColumn column) {
    return column == QInfoColumn::Length || column == QInfoColumn::Date;
}

// The local calendar day of a time as one number that orders days.
std::int64_t DayOf(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return (static_cast<std::int64_t>(local.tm_year) * 12 + local.tm_mon) * 31 + local.tm_mday;
}

// The value a number column compares by; nullopt sorts before every value.
std::optional<std::int64_t> NumberKey(const QInfoRow& row, QInfoColumn column) {
    if (column == QInfoColumn::Length)
        return row.length;
    if (row.changed)
        return DayOf(*row.changed);
    return std::nullopt;
}

const std::string& TextCell(const QInfoRow& row, QInfoColumn column) {
    switch (column) {
        case QInfoColumn::Path:
            return row.path;
        case QInfoColumn::Name:
            return row.name;
        case QInfoColumn::Title:
            return row.tags.title;
        case QInfoColumn::Description:
            return row.tags.description;
        case QInfoColumn::Keywords:
            return row.tags.keywords;
        case QInfoColumn::Author:
            return row.tags.author;
        case QInfoColumn::Generator:
            return row.tags.generator;
        case QInfoColumn::Length:
        case QInfoColumn::Date:
            break;
    }
    return row.date;
}

}  // namespace

PageTags ExtractPageTags(std::string_view text, RunControl* run) {
    // A later tag overwrites an earlier value, so the walk only remembers where each value
    // stands and copies it once at the end: copying every value met would cost the square
    // of the page's length on a page of unclosed tags, whose values all run to its end.
    struct Span {
        std::size_t from = 0, to = 0;
    };
    Span title;
    std::array<Span, kMetaTags.size()> metas{};
    NextPlace titleEnd(text, kTitleClose);
    NextPlace tagEnd(text, ">");
    const char* const begin = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every tag looked for starts with "<": the positions between are passed at once.
        const void* lt = std::memchr(begin + i, '<', text.size() - i);
        if (!lt)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(lt) - begin);
        if (run)
            run->tick();
        if (SameTextAt(text, i, kTitleOpen)) {
            if (const std::size_t end = titleEnd.From(i); end != std::string_view::npos)
                title = {i + kTitleOpen.size(), end};
            continue;
        }
        for (std::size_t m = 0; m < kMetaTags.size(); ++m) {
            if (!SameTextAt(text, i, kMetaTags[m].start))
                continue;
            if (const std::size_t gt = tagEnd.From(i); gt != std::string_view::npos) {
                // The value stops one character short of the ">": a closing quote stays out.
                // A ">" right after the opening quote leaves nothing.
                const std::size_t from = i + kMetaTags[m].start.size();
                metas[m] = {from, std::max(from, gt - 1)};
            }
            break;  // the starts differ from each other, so no other one is here
        }
        if (SameTextAt(text, i, kBody))
            break;
    }
    PageTags tags;
    tags.title.assign(text.substr(title.from, title.to - title.from));
    for (std::size_t m = 0; m < kMetaTags.size(); ++m)
        (tags.*kMetaTags[m].value).assign(text.substr(metas[m].from, metas[m].to - metas[m].from));
    return tags;
}

QInfoRow MakeQInfoRow(const std::string& path, std::string_view text,
                      std::optional<std::time_t> changed, RunControl* run) {
    QInfoRow row;
    row.path = path;
    row.name = ExtractFileName(path);
    row.length = static_cast<std::int64_t>(text.size());
    row.changed = changed;
    if (changed)
        row.date = ShortDateString(*changed);
    row.tags = ExtractPageTags(text, run);
    return row;
}

std::string CellText(const QInfoRow& row, QInfoColumn column) {
    if (column == QInfoColumn::Length)
        return row.length ? std::to_string(*row.length) : std::string();
    return TextCell(row, column);
}

int CompareQInfoRows(const QInfoRow& a, const QInfoRow& b, QInfoColumn column) {
    if (!IsNumberColumn(column))
        return CompareText(TextCell(a, column), TextCell(b, column));
    const auto x = NumberKey(a, column);
    const auto y = NumberKey(b, column);
    return x < y ? -1 : y < x ? 1 : 0;  // nullopt is less than every value
}

std::vector<std::size_t> QInfoOrder(const std::vector<QInfoRow>& rows, std::size_t count,
                                    QInfoColumn column, bool ascending) {
    // Each row's key is made once: a sort compares every row many times, and a text's
    // compare key or a date's day costs more than comparing two of them.
    const std::size_t n = std::min(count, rows.size());
    std::vector<std::optional<std::int64_t>> numbers;
    std::vector<std::string> texts;
    const bool byNumber = IsNumberColumn(column);
    if (byNumber) {
        numbers.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            numbers.push_back(NumberKey(rows[i], column));
    } else {
        texts.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            texts.push_back(CompareKey(TextCell(rows[i], column)));
    }
    const auto less = [&](std::size_t x, std::size_t y) {
        if (!ascending)
            std::swap(x, y);
        return byNumber ? numbers[x] < numbers[y] : texts[x] < texts[y];
    };
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

void SortQInfoRows(std::vector<QInfoRow>& rows, QInfoColumn column, bool ascending) {
    const std::vector<std::size_t> order = QInfoOrder(rows, rows.size(), column, ascending);
    std::vector<QInfoRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t at : order)
        sorted.push_back(std::move(rows[at]));
    rows = std::move(sorted);
}

SkipRules HtmlQInfo::Rules() const {
    SkipRules rules;
    // A page that has gone is read like any other: the read error keeps its row (path and
    // name) and ends the listing with its message. The tool writes nothing, so read-only
    // and binary pages are read like any other too.
    rules.missing = MissingFileRule::Process;
    rules.readOnly = ReadOnlyRule::Process;
    rules.leaveBinaryAlone = false;
    return rules;
}

void HtmlQInfo::ProcessFile(const std::string& path, FileContext& ctx) {
    // The row is there before the page is read, so a read error leaves the path and name.
    QInfoRow& row = rows.emplace_back();
    row.path = path;
    row.name = ExtractFileName(path);
    const std::string text = LoadFileText(path);
    row = MakeQInfoRow(path, text, FileChangeTime(path), &ctx.run);
}

}  // namespace qv
