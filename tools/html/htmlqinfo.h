// HTML quick info: for each page of the HTML set a row of nine columns (path, name, text
// length, date, and the title and description, keywords, author and generator meta tags),
// read without changing anything, and how two rows compare by a column for sorting.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Batch.h"
#include "core/TextFile.h"

namespace qv {

// The tool's id: its settings section (the column widths) and its language section (the
// column captions).
inline constexpr const char* kHtmlQInfoId = "HTMLQView";

// The columns, counted from 1 as the captions' and widths' keys count them.
enum class QInfoColumn {
    Path = 1,
    Name,
    Length,
    Date,
    Title,
    Description,
    Keywords,
    Author,
    Generator,
};
inline constexpr int kQInfoColumnCount = 9;

// The values of the five tags a page's head is read for; empty when the page lacks one.
struct PageTags {
    std::string title;
    std::string description;
    std::string keywords;
    std::string author;
    std::string generator;

    bool operator==(const PageTags&) const = default;
};

// One page's row. A page whose reading failed keeps only its path and name.
struct QInfoRow {
    std::string path;
    std::string name;  // the part of the path after its last "/"
    // The length of the page's text as LoadFileText gives it: every line break counted as
    // CR LF, a last line without a break given one, the text ending at the first zero byte.
    std::optional<std::int64_t> length;
    // The time of the last change, kept beside its short-date text for sorting.
    std::optional<std::time_t> changed;
    std::string date;
    PageTags tags;
};

// The tags of a page, from its bytes or its text (line breaks in a value come out as CR LF
// either way). The title elements and the meta tags that stand before the
// first "<body" are read as htmltag.h's HeadTags walk finds them; a meta tag's value is its
// content attribute, and a later tag overwrites an earlier value. Values are shown as a
// browser shows them: read in the character set the page declares (when it names one that
// CharsetCodePage knows) and with their character references decoded, but not trimmed. run,
// when given, lets events run as the text is walked.
PageTags ExtractPageTags(std::string_view text, RunControl* run = nullptr);

// The whole row of a page from its path, its bytes (or its text as LoadFileText gives it:
// both give the same row) and the time of its last change (nullopt: an empty date).
QInfoRow MakeQInfoRow(const std::string& path, std::string_view text,
                      std::optional<std::time_t> changed, RunControl* run = nullptr);

// The text of a cell as the table shows it: the length in decimal, the date in the short
// date form, empty where the row has no value.
std::string CellText(const QInfoRow& row, QInfoColumn column);

// Compares two rows by one column (<0, 0 or >0): the length as an integer, the date by the
// day it denotes, every other column as text ignoring letter case by the code page's rules.
// A row without a length or a date comes before every row with one.
int CompareQInfoRows(const QInfoRow& a, const QInfoRow& b, QInfoColumn column);

// The order of the first count rows sorted by one column: the indexes of the rows, first
// row first. Rows that compare equal keep their order. The rows themselves do not move, so
// a table can show a listing that is still growing.
std::vector<std::size_t> QInfoOrder(const std::vector<QInfoRow>& rows, std::size_t count,
                                    QInfoColumn column, bool ascending);

// Sorts the rows by one column; rows that compare equal keep their order.
void SortQInfoRows(std::vector<QInfoRow>& rows, QInfoColumn column, bool ascending);

// The quick info table's sort state. It lives as long as the program, so a table opened
// again shows its rows as the last one left them. A header click sorts by its column in
// the direction the flag gives and then flips the flag, whichever column was clicked: the
// first click after the start sorts descending.
struct QInfoSortState {
    QInfoColumn column = QInfoColumn::Path;
    bool flag = false;            // the direction of the next click: true is ascending
    bool shownAscending = false;  // the direction the rows are shown in

    // A click on the header of a column; returns the direction to sort in.
    bool Click(QInfoColumn clicked) {
        column = clicked;
        shownAscending = flag;
        flag = !flag;
        return shownAscending;
    }
};

// Lists the pages of the HTML set. Nothing is written: read-only pages and pages holding a
// zero byte are listed like any other. A page that has gone ends the listing there; one
// that cannot be read ends it with its read error, and its row keeps only the path and the
// name.
class HtmlQInfo : public BatchTool {
  public:
    const char* Id() const override { return kHtmlQInfoId; }
    ExtensionFilter Filter() const override { return ExtensionFilter::HtmlSet; }
    bool ChangesFiles() const override { return false; }
    SkipRules Rules() const override;
    void Prepare() override { rows.clear(); }
    void ProcessFile(const std::string& path, FileContext& ctx) override;
    // The tool stores nothing of its own: the column widths are the window's.
    void LoadOptions(const IniFile&) override {}
    void SaveOptions(IniFile&) const override {}

    // The rows of the listing, in working-list order; each is added as its page is read.
    std::vector<QInfoRow> rows;

  private:
    ByteBuffer bytes_;  // the page in hand, its room kept from page to page
};

}  // namespace qv
