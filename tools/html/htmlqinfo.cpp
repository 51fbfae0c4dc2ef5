// HTML quick info: the values read from a page's head, the row of a page, the comparison of
// rows by a column, and the listing tool. The head is walked as the passport walks it
// (htmltag.h), so both tools read the same tags.
#include "tools/html/htmlqinfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/RunError.h"
#include "core/ShortDate.h"
#include "core/TextFile.h"
#include "core/TextScan.h"
#include "tools/html/htmltag.h"

namespace qv {
namespace {

// The meta tags, by their name attribute, each with the member its value goes to.
struct MetaColumn {
    std::string_view name;
    std::string PageTags::*value;
};
constexpr std::array<MetaColumn, 4> kMetaTags = {{
    {"description", &PageTags::description},
    {"keywords", &PageTags::keywords},
    {"author", &PageTags::author},
    {"generator", &PageTags::generator},
}};

// A value of the page's bytes with its line breaks as the page's text has them (CR LF).
std::string WithCrLf(std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos)
        return std::string(value);
    std::string text = TextFromBytes(value);
    if (value.back() != '\r' && value.back() != '\n')
        text.resize(text.size() - 2);  // the break TextFromBytes gives the last line
    return text;
}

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
    // stands and makes it once at the end.
    std::string_view title;
    std::array<std::string_view, kMetaTags.size()> metas{};
    std::optional<CodePage> declared;
    bool charsetSeen = false;
    HeadTags tags(text);
    for (HeadTag tag; tags.Next(tag, run);) {
        if (tag.isTitle) {
            title = tag.title;
            continue;
        }
        if (const std::string_view charset = DeclaredCharset(tag.meta);
            !charset.empty() && !charsetSeen) {
            declared = CharsetCodePage(charset);  // the first declaration counts
            charsetSeen = true;
        }
        if (!tag.meta.content)
            continue;  // a tag whose value cannot be read shows nothing
        for (std::size_t m = 0; m < kMetaTags.size(); ++m) {
            if (SameName(tag.meta.name, kMetaTags[m].name)) {
                metas[m] = *tag.meta.content;
                break;
            }
        }
    }
    // Values are shown as a browser shows them: in the page's own character set, with their
    // character references decoded; and with CR LF line breaks, as in the page's text.
    const auto shown = [&](std::string_view value) {
        std::string text = WithCrLf(value);
        if (declared && *declared != CurrentCodePage())
            text = FromCodePage(text, *declared);
        return DecodeReferences(text);
    };
    PageTags result;
    result.title = shown(title);
    for (std::size_t m = 0; m < kMetaTags.size(); ++m)
        result.*kMetaTags[m].value = shown(metas[m]);
    return result;
}

namespace {

// The row of a page whose text (up to its first zero byte) and length are known.
QInfoRow Row(const std::string& path, std::string_view text, std::size_t length,
             std::optional<std::time_t> changed, RunControl* run) {
    QInfoRow row;
    row.path = path;
    row.name = ExtractFileName(path);
    row.length = static_cast<std::int64_t>(length);
    row.changed = changed;
    if (changed)
        row.date = ShortDateString(*changed);
    row.tags = ExtractPageTags(text, run);
    return row;
}

}  // namespace

QInfoRow MakeQInfoRow(const std::string& path, std::string_view text,
                      std::optional<std::time_t> changed, RunControl* run) {
    std::size_t end = 0;
    const std::size_t length = TextLength(text, &end);
    return Row(path, text.substr(0, end), length, changed, run);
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
    // The page is read as it is, not made into text: the tags are found in its bytes, and
    // its length is counted.
    const std::optional<MeasuredText> read = ReadAndMeasure(path, bytes_);
    if (!read)
        throw RunError::CannotOpen(path);
    row = Row(path, bytes_.View().substr(0, read->end), read->length, read->changed, &ctx.run);
}

}  // namespace qv
