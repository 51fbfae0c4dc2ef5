// HTML quick info: the tags read from a page, the cells of a row, the order of rows by each
// kind of column, and the listing over real files.
#include "tools/html/htmlqinfo.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/RunError.h"
#include "core/ShortDate.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// ---- Tags of a page ----

struct TagsCase {
    // Becomes the test's name through the generator lambda below, so it has to be unique within
    // the table and made of letters, digits and underscores, or GoogleTest rejects the suite.
    const char* name;
    // The page as UTF-8 text; the test converts it for the single-byte pass.
    std::string page;
    // Written in the order of PageTags' members: title, description, keywords, author, generator.
    // An empty string stands for a value the walk must not find.
    PageTags expected;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in a
// failure instead of dumping the object's bytes. It has to stay in the same namespace as TagsCase
// to be found.
void PrintTo(const TagsCase& c, std::ostream* os) {
    *os << c.name;
}

// Every line ends in CR LF, the last one included, so the counted text length equals size(); the
// row test below relies on that. GENERATOR is in capitals to show that the name attribute matches
// in any letter case.
const std::string kFullHead =
    "<html><head>\r\n<title>News of the day</title>\r\n"
    "<meta name=\"description\" content=\"Daily news\">\r\n"
    "<meta name=\"keywords\" content=\"a, b\">\r\n"
    "<meta name=\"author\" content=\"Ann\">\r\n"
    "<meta name=\"GENERATOR\" content=\"Editor 2\">\r\n"
    "</head><body>x</body></html>\r\n";

// None of these pages declares a character set, so ExtractPageTags converts nothing and the bytes
// are read in the code page in use. In EveryFormOfTheTags the last meta tag has http-equiv and no
// name, so its "g" does not replace the author "1".
const TagsCase kTagsCases[] = {
    {"EveryColumn", kFullHead, {"News of the day", "Daily news", "a, b", "Ann", "Editor 2"}},
    {"TagsInAnyLetterCase",
     "<TITLE>T</Title><META NAME=\"DESCRIPTION\" CONTENT=\"D\"><Meta Name=\"Keywords\" "
     "Content=\"K\"><meta name=\"AUTHOR\" content=\"A\"><meta name=\"generator\" content=\"G\">",
     {"T", "D", "K", "A", "G"}},
    {"MissingTagsStayEmpty", "<html><head><title>T</title></head></html>", {"T", "", "", "", ""}},
    {"EmptyPage", "", {}},
    {"XhtmlValueEndsAtItsQuote",
     "<meta name=\"description\" content=\"Daily\" />",
     {"", "Daily", "", "", ""}},
    {"MetaWithoutClosingQuoteIsNotRead", "<meta name=\"author\" content=\"Ann>", {}},
    {"SgmlTagsWithLineBreaks",
     "<TITLE\r\n>Guide</TITLE\r\n><META\r\nNAME=\"GENERATOR\"\r\nCONTENT=\"DocBook\"\r\n>",
     {"Guide", "", "", "", "DocBook"}},
    {"TheSecondDescriptionWins",
     "<meta name=\"description\" content=\"one\"><meta name=\"description\" content=\"two\">",
     {"", "two", "", "", ""}},
    {"TagsAfterTheBodyAreNotRead",
     "<title>T</title><BODY><title>B</title><meta name=\"author\" content=\"A\">",
     {"T", "", "", "", ""}},
    {"AnythingStartingWithBodyEndsTheWalk", "<bodyguard><title>B</title>", {}},
    {"TitleSpanningLinesKeepsItsBreaks",
     "<title>one\r\ntwo</title>",
     {"one\r\ntwo", "", "", "", ""}},
    {"TitleWithoutItsEndIsNotRead", "<title>T</head><body>", {}},
    {"TheFirstTitleEndIsTaken", "<title>a</title>b</title>", {"a", "", "", "", ""}},
    {"TitleTextIsNoMarkup", "<title>a<title>b</title>", {"a<title>b", "", "", "", ""}},
    {"MetaWithoutGreaterThanIsNotRead", "<meta name=\"keywords\" content=\"k\"", {}},
    {"AValueThatTookInMarkupIsNotRead", "<meta name=\"keywords\" content=\"k\r\n<b x=\"\">", {}},
    {"ValuesAreDecodedButNotTrimmed",
     "<title> a &amp; b &#8212; c </title><meta name=\"author\" content=\" &eacute; \">",
     {" a & b — c ", "", "", " é ", ""}},
    {"EveryFormOfTheTags",
     "<title lang=\"en\">T</title><meta  name=\"author\" content=\"1\">"
     "<meta content=\"2\" name=\"keywords\"><meta name=description content=3>"
     "<meta name='generator' content='4'><meta http-equiv=\"author\" content=\"g\">",
     {"T", "3", "2", "1", "4"}},
    {"GreaterThanInsideAValue",
     "<meta name=\"keywords\" content=\"a > b\"><title>t</title>",
     {"t", "", "a > b", "", ""}},
    {"LessThanSignsOfText", "a < b <<title>t</title> <", {"t", "", "", "", ""}},
    {"NonAsciiValues", "<title>Ünïcödé</title>", {"Ünïcödé", "", "", "", ""}},
};

class QInfoTags : public ::testing::TestWithParam<TagsCase> {};

// Runs each page twice, once as UTF-8 and once in a single-byte code page, to show that finding
// the tags does not depend on how the values are encoded.
TEST_P(QInfoTags, ReadsTheFiveValues) {
    const TagsCase& c = GetParam();
    // The tags are ASCII and the values are read in the code page in use.
    for (CodePage cp : {CodePage::Utf8, CodePage::Cp1252}) {
        // Has to come before the FromUtf8 calls, which convert to the code page in use, and ends
        // with each pass so that the next one starts from its own setting.
        CodePageScope scope(cp);
        RunControl run;
        // A copy, because the loop below converts the values in place and the next pass needs them
        // in UTF-8 again.
        PageTags expected = c.expected;
        for (std::string* value : {&expected.title, &expected.description, &expected.keywords,
                                   &expected.author, &expected.generator})
            *value = FromUtf8(*value);
        // Page and expected values go through the same conversion: "é" is two bytes on both sides
        // in the first pass and one byte on both sides in the second.
        EXPECT_EQ(ExtractPageTags(cp == CodePage::Utf8 ? c.page : FromUtf8(c.page), &run), expected)
            << CodePageName(cp);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QInfoTags, ::testing::ValuesIn(kTagsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QInfoTagsLargePage, UnclosedTagsAreReadInOnePass) {
    // Each unclosed tag would search the rest of the page again in a walk that forgot
    // where the next end is: this page would then take minutes. The title's text is not
    // markup, so the meta tags inside it are none.
    std::string page;
    // Each round adds 36 bytes, so the page is about 7.2 million bytes long, with 200000 title
    // openings and a single title end at the very bottom.
    for (int i = 0; i < 200000; ++i)
        page += "<title><meta name=\"author\" content=\"";
    page += "x\"></title>";
    const PageTags tags = ExtractPageTags(page);
    // The first title runs to the only end tag, so all but the 7 bytes of "<title>" and the 8 of
    // "</title>" belong to its text: 7 + 8 = 15.
    EXPECT_EQ(tags.title.size(), page.size() - 15);
    EXPECT_EQ(tags.author, "");
}

// A page that names its character set shows its values in the code page in use.
TEST(QInfoTagsCharset, ValuesAreReadInTheDeclaredSet) {
    // The author's literal is split after \xE9 because a hex escape takes in every hex digit that
    // follows, and the "e" of the name is one.
    const std::string latin1 =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
        "<title>Caf\xE9 &amp; cr\xE8me</title><meta name=\"author\" content=\"Ren\xE9"
        "e\">";
    const std::string utf8 = "<meta charset=\"utf-8\"><title>Caf\xC3\xA9 \xE2\x80\x94</title>";
    // The same byte \xE9 without a declaration. It is not valid UTF-8 by itself, which shows that
    // the value is passed through unconverted rather than repaired or dropped.
    const std::string undeclared = "<title>Caf\xE9</title>";
    {
        // The inner block ends this scope before the Cp1252 one below begins, so the two settings
        // do not overlap.
        CodePageScope scope(CodePage::Utf8);
        EXPECT_EQ(ExtractPageTags(latin1).title, "Café & crème");
        EXPECT_EQ(ExtractPageTags(latin1).author, "Renée");
        EXPECT_EQ(ExtractPageTags(utf8).title, "Café —");
        EXPECT_EQ(ExtractPageTags(undeclared).title, "Caf\xE9");  // kept as it is
    }
    CodePageScope scope(CodePage::Cp1252);
    EXPECT_EQ(ExtractPageTags(latin1).title, "Caf\xE9 & cr\xE8me");
    // Here the conversion runs the other way: the two bytes C3 A9 become E9, and the three bytes
    // of the dash become 97, its place in Cp1252.
    EXPECT_EQ(ExtractPageTags(utf8).title, "Caf\xE9 \x97");
}

// ---- Rows and their cells ----

TEST(QInfoRowCells, HoldTheNineColumns) {
    CodePageScope scope(CodePage::Utf8);
    const std::time_t when = 1700000000;
    // The dot in the folder's name and the capital extension check that the name is cut at the
    // last "/" and otherwise left unchanged.
    const QInfoRow row = MakeQInfoRow("/site/a.b/News.HTML", kFullHead, when);
    const std::pair<QInfoColumn, std::string> cells[] = {
        {QInfoColumn::Path, "/site/a.b/News.HTML"},
        {QInfoColumn::Name, "News.HTML"},
        {QInfoColumn::Length, std::to_string(kFullHead.size())},
        {QInfoColumn::Date, ShortDateString(when)},
        {QInfoColumn::Title, "News of the day"},
        {QInfoColumn::Description, "Daily news"},
        {QInfoColumn::Keywords, "a, b"},
        {QInfoColumn::Author, "Ann"},
        {QInfoColumn::Generator, "Editor 2"},
    };
    // The column's number is printed on a failure, since the enum class has no text form of its
    // own.
    for (const auto& [column, text] : cells)
        EXPECT_EQ(CellText(row, column), text) << static_cast<int>(column);
}

// Builds the row ProcessFile leaves behind when the read throws: path and name set, the rest at
// its defaults. An absent length must show as an empty cell, not as "0", which is what an empty
// page would have.
TEST(QInfoRowCells, AFailedReadLeavesLengthAndDateEmpty) {
    QInfoRow row;
    row.path = "/site/gone.htm";
    row.name = "gone.htm";
    EXPECT_EQ(CellText(row, QInfoColumn::Length), "");
    EXPECT_EQ(CellText(row, QInfoColumn::Date), "");
    EXPECT_EQ(CellText(MakeQInfoRow("/a.htm", "", std::nullopt), QInfoColumn::Date), "");
}

// ---- Order of rows ----

std::time_t LocalTime(int year, int month, int day, int hour) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // A negative value lets mktime work out whether daylight saving applies. A fixed 0 could move
    // a summer time by an hour, and 23:00 would then fall on the next day.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Sets just what the sort tests need. The date text stays empty on purpose, because the Date
// column is ordered by the change time and never by its text.
QInfoRow Row(std::string path, std::optional<std::int64_t> length = std::nullopt,
             std::optional<std::time_t> changed = std::nullopt, std::string title = {}) {
    QInfoRow row;
    row.path = std::move(path);
    row.length = length;
    row.changed = changed;
    row.tags.title = std::move(title);
    return row;
}

// Rows are told apart by their path, so each path in a case has to be different for the expected
// order to mean anything.
struct SortCase {
    const char* name;
    std::vector<QInfoRow> rows;
    QInfoColumn column;
    bool ascending;
    std::vector<std::string> expectedPaths;
};

void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

// As texts, "1000" would come before "900" and "95"; as integers 95 comes first. For dates, DayOf
// gives both times of 4 March 2024 (124 * 12 + 2) * 31 + 4 = 46194 and the 3rd 46193, so "before"
// leads and "late" stays ahead of "early" as given. In the last case É and é compare equal and the
// next letter decides; by raw bytes "Éb" would come before "éa".
const SortCase kSortCases[] = {
    {"LengthsAsIntegersNotTexts",
     {Row("a", 1000), Row("b", 900), Row("c", 95)},
     QInfoColumn::Length,
     true,
     {"c", "b", "a"}},
    {"LengthsDescending",
     {Row("a", 900), Row("b", 1000), Row("c", 95)},
     QInfoColumn::Length,
     false,
     {"b", "a", "c"}},
    {"RowWithoutLengthFirstWhenAscending",
     {Row("a", 5), Row("gone"), Row("b", 0)},
     QInfoColumn::Length,
     true,
     {"gone", "b", "a"}},
    {"DatesNewestFirstWhenDescending",
     {Row("old", 1, LocalTime(2020, 5, 1, 12)), Row("new", 1, LocalTime(2024, 1, 2, 12)),
      Row("mid", 1, LocalTime(2021, 12, 31, 12))},
     QInfoColumn::Date,
     false,
     {"new", "mid", "old"}},
    {"SameDayIsOneDateWhateverTheHour",
     {Row("late", 1, LocalTime(2024, 3, 4, 23)), Row("early", 1, LocalTime(2024, 3, 4, 1)),
      Row("before", 1, LocalTime(2024, 3, 3, 23))},
     QInfoColumn::Date,
     true,
     {"before", "late", "early"}},
    {"TextIgnoringLetterCase",
     {Row("a", 1, {}, "beta"), Row("b", 1, {}, "Alpha"), Row("c", 1, {}, "ALPHA"),
      Row("d", 1, {}, "gamma")},
     QInfoColumn::Title,
     true,
     {"b", "c", "a", "d"}},
    {"TextDescendingKeepsEqualRowsInOrder",
     {Row("a", 1, {}, "beta"), Row("b", 1, {}, "Alpha"), Row("c", 1, {}, "ALPHA"),
      Row("d", 1, {}, "gamma")},
     QInfoColumn::Title,
     false,
     {"d", "a", "b", "c"}},
    {"NonAsciiLetterCase",
     {Row("/x/Éb"), Row("/x/éa"), Row("/x/a")},
     QInfoColumn::Path,
     true,
     {"/x/a", "/x/éa", "/x/Éb"}},
};

class QInfoSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(QInfoSort, OrdersByTheColumn) {
    const SortCase& c = GetParam();
    // Letter case is folded by the code page in use, so this has to be set before the sort makes
    // its keys.
    CodePageScope scope(CodePage::Utf8);
    std::vector<QInfoRow> rows = c.rows;
    SortQInfoRows(rows, c.column, c.ascending);
    std::vector<std::string> paths;
    for (const QInfoRow& row : rows)
        paths.push_back(row.path);
    EXPECT_EQ(paths, c.expectedPaths);
    // The comparison of two rows agrees with the order the sort gave.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The sort orders by keys made beforehand while this call compares the rows directly, so
        // the two could drift apart. Zero is allowed in both directions because neighbours may be
        // equal.
        const int order = CompareQInfoRows(rows[i - 1], rows[i], c.column);
        EXPECT_TRUE(c.ascending ? order <= 0 : order >= 0) << paths[i - 1] << " " << paths[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QInfoSort, ::testing::ValuesIn(kSortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks SortQInfoRows against a plain stable sort on random rows. The values are drawn from small
// ranges so that ties and missing values come up often, which is where stability and the place of
// empty values matter.
TEST(QInfoSortModel, AgreesWithAStableSortByTheRowComparison) {
    CodePageScope scope(CodePage::Utf8);
    const char* titles[] = {"", "a", "A", "b", "ab", "Ab", "é", "É", "z", "Z ", " z"};
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<QInfoRow> rows;
        // From 0 to 11 rows, so the empty listing and the single row are covered too.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            // The row's starting index serves as its path, which makes any swap of two equal rows
            // visible.
            QInfoRow row = Row(std::to_string(i));
            if (random() % 4)
                row.length = random() % 5;
            if (random() % 4)
                row.changed = LocalTime(2024, 1, 1 + static_cast<int>(random() % 3),
                                        static_cast<int>(random() % 24));
            row.tags.title = titles[random() % std::size(titles)];
            rows.push_back(row);
        }
        for (QInfoColumn column :
             {QInfoColumn::Path, QInfoColumn::Length, QInfoColumn::Date, QInfoColumn::Title}) {
            for (bool ascending : {true, false}) {
                std::vector<QInfoRow> expected = rows;
                std::stable_sort(expected.begin(), expected.end(),
                                 [&](const auto& a, const auto& b) {
                                     const int order = CompareQInfoRows(a, b, column);
                                     // Descending asks for the greater row first instead of
                                     // reversing an ascending result; a reversal would also turn
                                     // round the rows that compare equal.
                                     return ascending ? order < 0 : order > 0;
                                 });
                std::vector<QInfoRow> sorted = rows;
                SortQInfoRows(sorted, column, ascending);
                for (std::size_t i = 0; i < rows.size(); ++i)
                    ASSERT_EQ(sorted[i].path, expected[i].path)
                        << "column " << static_cast<int>(column) << (ascending ? " up" : " down");
            }
        }
    }
}

// ---- The listing on real files ----

class QInfoBatch : public test::ToolBatchTest<HtmlQInfo> {
  protected:
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const QInfoRow& row : tool.rows)
            paths.push_back(row.path);
        return paths;
    }
};

TEST_F(QInfoBatch, ListsTheHtmlPagesInOrderAndWritesNothing) {
    CodePageScope scope(CodePage::Utf8);
    // 23 bytes on disk. Each of the two bare line feeds counts as two characters, which makes the
    // length 25.
    const std::string lfPage = "<title>LF</title>\nline\n";
    const auto a = Make("a.htm", lfPage);
    const auto b = Make("B.HTML", "<head><title>Cr Lf</title></head>\r\nx");
    const auto c = Make("c.shtml", "");
    // Taken before the run, so that the last check can tell whether the listing touched the file.
    const auto beforeA = FileChangeTime(a);
    EXPECT_EQ(Run({Make("n.txt", "x"), a, b, Make("m.txt", "y"), c}).outcome,
              BatchOutcome::Finished);
    EXPECT_EQ(Paths(), (std::vector<std::string>{a, b, c}));
    // Three steps, not five: the two .txt files are filtered out before progress is counted.
    EXPECT_EQ(events.percents, (std::vector<int>{33, 67, 100}));
    ASSERT_EQ(tool.rows.size(), 3u);
    // Lengths count every line break as CR LF, the final one included.
    EXPECT_EQ(tool.rows[0].length, 25);
    EXPECT_EQ(tool.rows[0].tags.title, "LF");
    EXPECT_EQ(tool.rows[0].name, "a.htm");
    EXPECT_EQ(tool.rows[0].date, ShortDateString(*beforeA));
    // 33 characters of markup and title, 2 for the break, 1 for the "x" and 2 for the break
    // counted after the unfinished last line.
    EXPECT_EQ(tool.rows[1].length, 38);
    EXPECT_EQ(tool.rows[1].tags.title, "Cr Lf");
    // An empty page has no last line to complete, so nothing is added; its length is 0, a value,
    // and not absent.
    EXPECT_EQ(tool.rows[2].length, 0);
    EXPECT_EQ(ReadBytes(a), lfPage);
    EXPECT_EQ(FileChangeTime(a), beforeA);
}

TEST_F(QInfoBatch, ReadOnlyAndBinaryPagesAreListed) {
    const auto readOnly = Make("ro.htm", "<title>RO</title>");
    ::chmod(readOnly.c_str(), 0444);
    // The explicit size is needed because a plain literal would be cut at its zero byte: 16
    // characters, the zero, and 16 more make 33.
    const auto binary = Make("bin.htm", std::string("<title>B</title>\0<title>X</title>", 33));
    EXPECT_EQ(Run({readOnly, binary}).outcome, BatchOutcome::Finished);
    ASSERT_EQ(tool.rows.size(), 2u);
    EXPECT_EQ(tool.rows[0].tags.title, "RO");
    // The text ends at the zero byte: its length and its tags stop there.
    EXPECT_EQ(tool.rows[1].tags.title, "B");
    // The 16 characters before the zero byte plus the 2 of the break given to the last line.
    EXPECT_EQ(tool.rows[1].length, 18);
}

TEST_F(QInfoBatch, AMissingPageEndsTheListingWithItsMessageAndKeepsItsRow) {
    const auto a = Make("a.htm", "<title>A</title>");
    const auto gone = (dir / "gone.htm").string();
    const auto b = Make("b.htm", "<title>B</title>");
    const BatchResult result = Run({a, gone, b});
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    EXPECT_EQ(result.message, "Cannot open file " + gone + ".");
    // The row of the missing page was added before the read threw, so it is listed, while b.htm is
    // never reached.
    EXPECT_EQ(Paths(), (std::vector<std::string>{a, gone}));
}

// Calls ProcessFile directly, without the batch around it, to see the exception itself and the row
// as it stands when the exception leaves.
TEST_F(QInfoBatch, APageThatCannotBeReadKeepsItsPathAndNameInTheRow) {
    const auto gone = (dir / "gone.htm").string();
    RunControl run;
    std::vector<std::string> selected{gone}, output, failures;
    FileContext ctx(run, texts, false, output, failures);
    try {
        tool.ProcessFile(gone, ctx);
        ADD_FAILURE() << "no read error";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + gone + ".");
    }
    ASSERT_EQ(tool.rows.size(), 1u);
    EXPECT_EQ(tool.rows[0].path, gone);
    EXPECT_EQ(tool.rows[0].name, "gone.htm");
    // The full row is assigned after a successful read, so a throw leaves the length unset.
    EXPECT_FALSE(tool.rows[0].length.has_value());
    EXPECT_EQ(tool.rows[0].date, "");
}

// The same tool object runs twice. Prepare clears the rows between the listings; without that the
// page would appear two times.
TEST_F(QInfoBatch, ANewListingStartsEmpty) {
    const auto a = Make("a.htm", "x");
    Run({a});
    Run({a});
    EXPECT_EQ(Paths(), (std::vector<std::string>{a}));
}

TEST_F(QInfoBatch, NoHtmlPageIsNothingToDo) {
    const auto result = Run({Make("a.txt", "x")});
    EXPECT_EQ(result.outcome, BatchOutcome::NothingToDo);
    EXPECT_EQ(result.message, texts.noHtml);
    EXPECT_TRUE(tool.rows.empty());
}

}  // namespace
}  // namespace qv
