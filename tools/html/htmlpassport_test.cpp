// HTML passport: the field codes, the removal pass, the head block and where it goes, whole
// pages rewritten with the fields as a user gives them, and the batch over real files.
#include "tools/html/htmlpassport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <random>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/ShortDate.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/RandomText.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"
#include "tools/html/htmlqinfo.h"
#include "tools/html/htmltag.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Counts overlapping matches too, because the search goes on one character after the last hit and
// not after its end: "aa" is counted twice in "aaa". The tags it is asked for below cannot overlap
// themselves, so for them the result is the plain number of tags.
std::size_t Count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Fields as the preparation leaves untouched ones: each keeps the page's own value.
HtmlPassportOptions Defaults() {
    // WritePassport does not fill in empty fields itself; HtmlPassport::Prepare does that in a
    // batch. Tests that call it directly therefore need these codes: an empty field would expand
    // to nothing, and the page's old tag would be removed with no new one in its place.
    HtmlPassportOptions o;
    o.title = "%%3";
    o.keywords = "%%4";
    o.description = "%%5";
    o.author = "%%6";
    return o;
}

// Starts from the untouched fields, so a case states only what it changes and the other fields
// keep the page's values. The parameter is a plain function pointer: a lambda passed here converts
// to it only if it captures nothing.
HtmlPassportOptions With(void (*change)(HtmlPassportOptions&)) {
    HtmlPassportOptions o = Defaults();
    change(o);
    return o;
}

// ---- Field codes ----

struct FieldCase {
    // Becomes the last part of the test's name, so within one table it has to be unique and made
    // of letters, digits and underscores only; GoogleTest rejects other names.
    const char* name;
    std::string field;
    std::string page;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as the raw bytes of the struct instead of its
// name.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// The tags differ in letter case on purpose, even between the title's start and end. The two
// comments in the body are the delimiters for %%7, and the run from the title's end to the author
// tag serves %%8, so changing a line break or a quote here changes what those cases find. It has
// to be defined before the table below, which copies it during start-up in the order of
// definition.
const std::string kHeadPage =
    "<html><head><TITLE>News</Title>\r\n"
    "<META NAME=\"KEYWORDS\" CONTENT=\"a,b\">\r\n"
    "<meta name=\"description\" content=\"Daily news\">\r\n"
    "<meta name=\"Author\" content=\"Ann\">\r\n"
    "</head><body><!--x-->middle<!--y--></body></html>\r\n";

// The file is news.html throughout, so %%1 gives "news". In "%%%1" the first three characters are
// no code, because the third is a percent sign; one "%" is copied, the scan moves on by one, and
// "%%1" is then found, which gives "%news". In "100%" the loop ends once fewer than three
// characters are left, after copying "10", and the rest, "0%", is appended as it stands. "%%" is
// too short for the loop to run at all.
const FieldCase kFieldCases[] = {
    {"FileNameWithoutFolderOrExtension", "My %%1 page", "", "My news page"},
    {"CurrentTitleIgnoringCase", "[%%3]", kHeadPage, "[News]"},
    {"CurrentKeywordsOfACapitalTag", "%%4", kHeadPage, "a,b"},
    {"CurrentDescription", "%%5", kHeadPage, "Daily news"},
    {"CurrentAuthorWrittenWithACapital", "%%6", kHeadPage, "Ann"},
    {"MissingTagGivesNothing", "<%%3>", "<html><body>x</body></html>\r\n", "<>"},
    {"BetweenTheFirstPair", "%%7", kHeadPage, "middle"},
    {"BetweenTheSecondPairAcrossLines", "%%8", kHeadPage,
     "\r\n<meta name=\"description\" content=\"Daily news\">"},
    {"CodesSideBySide", "%%1%%3%%1", kHeadPage, "newsNewsnews"},
    {"ValuesAreNotScannedAgain", "%%3", "<title>%%1</title>\r\n", "%%1"},
    {"PercentBeforeACode", "%%%1", "", "%news"},
    {"UnknownCodesStay", "%%0 %%9 %1 %%a", "", "%%0 %%9 %1 %%a"},
    {"PercentSignAtTheEnd", "100%", "", "100%"},
    {"ShortFieldKeptAsItIs", "%%", "", "%%"},
    {"EmptyField", "", kHeadPage, ""},
};

class PassportField : public ::testing::TestWithParam<FieldCase> {};

// The path names no real file, which is fine for these cases: %%1 only takes the name apart, and
// of the codes only %%2 asks the file system.
TEST_P(PassportField, ExpandsTheCodes) {
    const FieldCase& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    // Only the four delimiters matter here. The field to expand is passed on its own, so the
    // title, keywords, description and author members of the options stay empty and are not read.
    HtmlPassportOptions delimiters;
    delimiters.open7 = "<!--x-->";
    delimiters.close7 = "<!--y-->";
    // Written in lower case although the page has "</Title>" and "META NAME" in capitals, so the
    // case also shows that delimiters match without regard to letter case. The match ends after
    // the keywords tag, which is why the value begins with the line break that follows it.
    delimiters.open8 = "</title>\r\n<meta name=\"keywords\" content=\"a,b\">";
    // The search for the end stops before this line break, so the value for %%8 is one line break
    // and the whole description tag, without a break after it.
    delimiters.close8 = "\r\n<meta name=\"Author\"";
    // Given here so that the tick for each step of the field scan runs too; the date test below
    // leaves it out and covers the null default.
    RunControl run;
    EXPECT_EQ(ExpandPassportField(c.field, "/site/news.html", c.page, delimiters, &run),
              c.expected);
}

// The generator turns the case's name into the test's name, so a failure or a filter shows the
// case by name and not by its index in the table.
INSTANTIATE_TEST_SUITE_P(Cases, PassportField, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// %%2 needs a file on disk, so it cannot be a row of the table above. The expected text is made
// from the file's own time with the same two functions the code uses, so the test does not depend
// on the day it runs or on how a short date is written.
TEST(PassportFieldDate, IsTheFilesShortDate) {
    TempDir dir;
    const auto page = dir / "page.htm";
    WriteBytes(page, "x");
    const auto time = FileChangeTime(page);
    // Must hold before the time is dereferenced below. For a file without a time the code gives an
    // empty string, which this test does not cover.
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(ExpandPassportField("on %%2", page.string(), "", {}), "on " + ShortDateString(*time));
}

// ---- Removal pass ----

struct RemoveCase {
    const char* name;
    // The text handed to the removal as it is, with no file behind it; many cases are fragments
    // without html or head tags, since the removal needs neither.
    std::string page;
    std::string expected;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << c.name;
}

// In the second case the first title has " x" after it, so only the tag goes: the two blanks
// before it and the one after it stay, which gives three blanks and "x". The second title has one
// blank before it and a line break after it, so the blank, the tag and the break all go. In the
// XHTML case the keywords tag follows "<head>" on the same line, so it does not stand alone and
// the line break after it stays.
const RemoveCase kRemoveCases[] = {
    // A tag alone on its line takes the line with it: a rewrite leaves no empty line behind.
    {"EachKindOfTagGoesWithItsLine",
     "<head>\r\n<title>T</title>\r\n<meta name=\"keywords\" content=\"k\">\r\n"
     "<meta name=\"description\" content=\"d\">\r\n<meta name=\"author\" content=\"a\">\r\n"
     "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n</head>\r\n",
     "<head>\r\n</head>\r\n"},
    {"ATagWithTextBesideItKeepsTheLine",
     "<head>\n  <title>T</title> x\n <title>U</title>\n</head>\n", "<head>\n   x\n</head>\n"},
    {"CapitalLettersAreFound",
     "<TITLE>T</TITLE><META NAME=\"KEYWORDS\" CONTENT=\"K\"><META HTTP-EQUIV=\"PRAGMA\" "
     "CONTENT=\"NO-CACHE\">x",
     "x"},
    {"AdjacentTagsOnOneLineAllGo",
     "<head><meta name=\"keywords\" content=\"k\"><title>T</title><meta name=\"Author\" "
     "content=\"a\"><title>U</title></head>",
     "<head></head>"},
    {"TitleWithoutItsEndStays", "<head><title>T</head><body></body>",
     "<head><title>T</head><body></body>"},
    {"MetaWithoutItsEndStays", "<meta name=\"keywords\" content=\"k\"",
     "<meta name=\"keywords\" content=\"k\""},
    {"TitleSpanningLinesGoesWhole", "a<title>one\r\ntwo</title>b", "ab"},
    {"EveryFormOfTheTagsGoes",
     "<meta content=\"k\" name=\"keywords\"><meta  name=\"keywords\" content=\"k\">"
     "<meta name=keywords content=k><META\nNAME=\"Keywords\"\nCONTENT=\"k\"\n>"
     "<meta name=\"description\" content=\"d\" /><meta name='author' content='a'/>"
     "<TITLE\n>T</TITLE\n><title lang=\"en\">U</title >x",
     "x"},
    {"OtherMetaTagsStay",
     "<meta http-equiv=\"Pragma\" content=\"no-store\"><meta name=\"generator\" content=\"g\">"
     "<meta charset=\"utf-8\" /><meta name=\"keywords-extra\" content=\"k\">",
     "<meta http-equiv=\"Pragma\" content=\"no-store\"><meta name=\"generator\" content=\"g\">"
     "<meta charset=\"utf-8\" /><meta name=\"keywords-extra\" content=\"k\">"},
    // A tag whose value cannot be read is left where it is, with whatever it took in.
    {"KeywordsWithoutAValueStay",
     "<meta name=\"keywords\"><meta name=\"keywords\" content=\"a, b>\n<link href=\"s.css\">",
     "<meta name=\"keywords\"><meta name=\"keywords\" content=\"a, b>\n<link href=\"s.css\">"},
    // XHTML's " />": the value ends at its quote, and the markup after the tag stays.
    {"XhtmlTagsGoWhole",
     "<head><meta name=\"keywords\" content=\"k\" />\n<style>p{}</style></head>",
     "<head>\n<style>p{}</style></head>"},
    {"TagsFromTheBodyOnStay",
     "<title>T</title><BODY><title>B</title><meta name=\"author\" content=\"a\">",
     "<BODY><title>B</title><meta name=\"author\" content=\"a\">"},
    {"BodyRightAfterARemovedTagEndsThePass", "<title>T</title><body><title>B</title>",
     "<body><title>B</title>"},
    {"TheFirstTitleEndIsTaken", "<title>a</title>b</title>", "b</title>"},
    {"LessThanSignsOfText", "a < b <<title>t</title>", "a < b <"},
    {"EmptyPage", "", ""},
};

class PassportRemove : public ::testing::TestWithParam<RemoveCase> {};

// The removal takes no fields or options: which tags go depends on the page alone. A field that
// wants to keep a value has to have it written again afterwards, as WritePassport does.
TEST_P(PassportRemove, RemovesTheHeadTags) {
    const RemoveCase& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    RunControl run;
    EXPECT_EQ(RemoveHeadTags(c.page, &run), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassportRemove, ::testing::ValuesIn(kRemoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On random pages made of the tags in the forms real pages write them: a run with untouched
// fields keeps every value the page had, and the quick info reads the values it wrote.
TEST(PassportUntouchedRun, KeepsEveryValueOnRandomPages) {
    CodePageScope scope(CodePage::Utf8);
    // Some pieces are there to upset the walk: a title end without a start, single angle brackets,
    // and a body tag that can come before any head. The author tag without content is neither read
    // nor removed, so it can remain beside a newly written one. The description holds double
    // quotes inside single quotes, which the rewrite has to turn into references, and the other
    // author holds a reference already.
    const char* pieces[] = {
        "<title>T1</title>",
        "<TITLE\n>T2</TITLE\n>",
        "</title>",
        "<meta name=\"keywords\" content=\"k1\">",
        "<META NAME=\"KEYWORDS\"\nCONTENT=\"k2\" />",
        "<meta name='description' content='say \"d\"'>",
        "<meta name=\"author\" content=\"a &amp; b\"/>",
        "<meta name=\"author\">",
        "<meta http-equiv=\"pragma\" content=\"no-cache\">",
        "<meta charset=\"utf-8\" />",
        "<link rel=\"stylesheet\" href=\"s.css\" />",
        "<body>",
        "<head>",
        "<HEAD\n>",
        "</head>",
        "<",
        ">",
        "x",
        "\r\n",
        "é",
    };
    // Ties each code to the member in which the quick info keeps the same value, so one loop can
    // compare both readers for all four values.
    const std::pair<const char*, std::string PageTags::*> codes[] = {
        {"%%3", &PageTags::title},
        {"%%4", &PageTags::keywords},
        {"%%5", &PageTags::description},
        {"%%6", &PageTags::author},
    };
    // The fixed seed makes the generator give the same numbers at every run, so a failure comes
    // back when the test is repeated. The messages below also print the page, which can then
    // become a case of its own.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        const std::string page = test::RandomText(random, pieces);
        // The path needs no real file, because the default fields hold only %%3 to %%6, which read
        // the page. The same holds for the empty path below.
        const std::string once = WritePassport(page, "/site/p.htm", Defaults());
        // Read from the rewritten page, not from the random one: this checks that a second reader,
        // with its own entry point, agrees on what the passport wrote.
        const PageTags shown = ExtractPageTags(once);
        for (const auto& [code, member] : codes) {
            // The reference value comes from the page before the rewrite. Both sides are decoded
            // before they are compared, since either may hold references: say "d" comes back with
            // two &quot; in it, while a &amp; b holds its reference before and after, because only
            // double quotes are replaced on writing.
            const std::string before = ExpandPassportField(code, "", page, {});
            // A quote in a value is written as its reference.
            EXPECT_EQ(DecodeReferences(ExpandPassportField(code, "", once, {})),
                      DecodeReferences(before))
                << code << " of page: " << page;
            // The quick info shows the values decoded.
            EXPECT_EQ(shown.*member, DecodeReferences(before)) << code << " of page: " << page;
        }
    }
}

// ---- Head block and its place ----

struct InsertCase {
    const char* name;
    std::string page;
    // Values as they are to be written, with no codes in them: the insertion expands nothing and
    // gives a single blank no special meaning, as both happen earlier in WritePassport.
    PassportValues values;
    bool noCache;
    std::string expected;
};

void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << c.name;
}

// The initialisers follow the order of the members: title, keywords, description, author. The
// block writes its tags in that same order.
const PassportValues kAll{"T", "k1,k2", "D", "A"};

// Each tag of the block begins with its line break and none follows the last one. In the first
// case the break that stood after "<HEAD>" therefore ends up after the no-cache tag, before
// "</head>". "<header>" also begins with "<head" but is not a head tag, so the search goes on from
// the next character and reaches "<HEAD". For "<html" without a ">" there is no place after the
// tag, so the new html and head go before the whole page.
const InsertCase kInsertCases[] = {
    {"EveryPartInOrderAfterTheHead", "<html><HEAD>\r\n</head></html>", kAll, true,
     "<html><HEAD>\r\n<title>T</title>\r\n<meta name=\"keywords\" content=\"k1,k2\">\r\n"
     "<meta name=\"description\" content=\"D\">\r\n<meta name=\"Author\" content=\"A\">\r\n"
     "<meta http-equiv=\"Pragma\" content=\"no-cache\">\r\n</head></html>"},
    {"EmptyValuesAreLeftOut",
     "<head></head>",
     {"", "k", "", ""},
     false,
     "<head>\r\n<meta name=\"keywords\" content=\"k\"></head>"},
    {"ValuesWrittenAsTheyAre",
     "<head></head>",
     {" <b>\"x\" & y ", "", "", ""},
     false,
     "<head>\r\n<title> <b>\"x\" & y </title></head>"},
    {"HeadTagWithALineBreakOrAttributes",
     "<header></header><HEAD\r\n><head profile=\"p\">",
     {"T", "", "", ""},
     false,
     "<header></header><HEAD\r\n>\r\n<title>T</title><head profile=\"p\">"},
    {"OnlyTheFirstHead",
     "<head></head><head></head>",
     {"T", "", "", ""},
     false,
     "<head>\r\n<title>T</title></head><head></head>"},
    {"NewHeadAfterTheHtmlTagsEnd",
     "<HTML lang=\"en\">\r\n<body>x</body></html>",
     {"T", "", "", ""},
     false,
     "<HTML lang=\"en\"><head>\r\n<title>T</title></head>\r\n<body>x</body></html>"},
    {"TwoHtmlTagsGetOneHead",
     "<html><html><body></body>",
     {"T", "", "", ""},
     false,
     "<html><head>\r\n<title>T</title></head><html><body></body>"},
    {"EmptyBlockStillMakesAHead",
     "<html><body></body>",
     {},
     false,
     "<html><head></head><body></body>"},
    {"HtmlTagWithoutItsEndIsNoPlace",
     "<html",
     {"T", "", "", ""},
     false,
     "<html><head>\r\n<title>T</title></head><html"},
    {"NeitherHeadNorHtml",
     "<body>x</body>",
     {},
     true,
     "<html><head>\r\n<meta http-equiv=\"Pragma\" content=\"no-cache\"></head><body>x</body>"},
    {"EmptyPageGetsAnEmptyHead", "", {}, false, "<html><head></head>"},
};

class PassportInsert : public ::testing::TestWithParam<InsertCase> {};

// Old tags in a page would stay here, because the insertion removes nothing; the order of removal
// first and insertion second is tested with the whole pages below.
TEST_P(PassportInsert, PlacesTheHeadBlock) {
    const InsertCase& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    EXPECT_EQ(InsertHeadBlock(c.page, c.values, c.noCache), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassportInsert, ::testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Whole pages ----

struct PageCase {
    const char* name;
    std::string page;
    // Used as given, without the batch's preparation, so each case builds its options from the
    // defaults above.
    HtmlPassportOptions options;
    std::string expected;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// Each passport tag stands alone on its line, so removal leaves "<head>", a line break and
// "</head>". The block goes right after "<head>" with a break before each tag, and the old break
// then follows the last one. That is why a rewrite with untouched fields gives back the same
// bytes.
const std::string kNewsPage =
    "<html>\r\n<head>\r\n<title>News</title>\r\n<meta name=\"keywords\" content=\"a,b\">\r\n"
    "</head>\r\n<body>x</body>\r\n</html>\r\n";

// The new tags come right after the head tag in a fixed order, whatever their order was before:
// keywords before title comes out as title before keywords, and the charset tag of the XHTML page
// moves behind the block. Tags that are not the passport's keep their text and their order among
// themselves. In the last case %%3 in the description still finds the title, because all fields
// are expanded before anything is removed.
const PageCase kPageCases[] = {
    {"UntouchedFieldsKeepEveryValue", kNewsPage, Defaults(), kNewsPage},
    {"TitleFromTheFileName", kNewsPage,
     With([](HtmlPassportOptions& o) { o.title = "My %%1 page"; }),
     "<html>\r\n<head>\r\n<title>My news page</title>\r\n<meta name=\"keywords\" "
     "content=\"a,b\">\r\n</head>\r\n<body>x</body>\r\n</html>\r\n"},
    {"SingleBlankRemovesTheTag", kNewsPage, With([](HtmlPassportOptions& o) { o.keywords = " "; }),
     "<html>\r\n<head>\r\n<title>News</title>\r\n</head>\r\n<body>x</body>\r\n</html>\r\n"},
    {"CapitalKeywordsTagWrittenAnewInLowerCase",
     "<head><META NAME=\"KEYWORDS\" CONTENT=\"A,B\"></head>", Defaults(),
     "<head>\r\n<meta name=\"keywords\" content=\"A,B\"></head>"},
    {"KeywordsWithContentFirstAreReplaced", "<head><meta content=\"old\" name=\"keywords\"></head>",
     With([](HtmlPassportOptions& o) { o.keywords = "new"; }),
     "<head>\r\n<meta name=\"keywords\" content=\"new\"></head>"},
    {"TitleRightAfterARemovedKeywordsTagOnOneLine",
     "<html><head><meta name=\"keywords\" content=\"k\"><title>T</title></head><body></body>"
     "</html>\r\n",
     Defaults(),
     "<html><head>\r\n<title>T</title>\r\n<meta name=\"keywords\" content=\"k\"></head>"
     "<body></body></html>\r\n"},
    {"NoCacheOffRemovesTheOldTag", "<head><meta http-equiv=\"Pragma\" content=\"no-cache\"></head>",
     Defaults(), "<head></head>"},
    {"NoCacheOnWritesOneTag", "<head><meta http-equiv=\"pragma\" content=\"no-cache\"></head>",
     With([](HtmlPassportOptions& o) { o.noCache = true; }),
     "<head>\r\n<meta http-equiv=\"Pragma\" content=\"no-cache\"></head>"},
    {"TitleInTheBodyIsNeitherReadNorRemoved", "<head></head><body><title>B</title></body>",
     Defaults(), "<head></head><body><title>B</title></body>"},
    // A Sphinx page: every tag closed with " />", the value of each ending at its quote.
    {"XhtmlPageKeepsItsHead",
     "<head>\r\n<meta charset=\"utf-8\" />\r\n<title>Guide &#8212; Docs</title>\r\n"
     "<meta name=\"keywords\" content=\"a, b\" />\r\n"
     "<link rel=\"stylesheet\" href=\"s.css\" type=\"text/css\" />\r\n"
     "<style>p { }</style>\r\n</head><body><h1>Guide</h1></body>",
     Defaults(),
     "<head>\r\n<title>Guide &#8212; Docs</title>\r\n<meta name=\"keywords\" content=\"a, b\">"
     "\r\n<meta charset=\"utf-8\" />\r\n"
     "<link rel=\"stylesheet\" href=\"s.css\" type=\"text/css\" />\r\n"
     "<style>p { }</style>\r\n</head><body><h1>Guide</h1></body>"},
    // A DocBook page: a line break before every ">", keywords over two lines.
    {"DocBookPageKeepsItsHead",
     "<HTML\r\n><HEAD\r\n><TITLE\r\n>Intro</TITLE\r\n><META\r\nNAME=\"Keywords\"\r\n"
     "CONTENT=\"x, y\"></HEAD\r\n><BODY\r\n>",
     Defaults(),
     "<HTML\r\n><HEAD\r\n>\r\n<title>Intro</title>\r\n<meta name=\"keywords\" content=\"x, y\">"
     "</HEAD\r\n><BODY\r\n>"},
    {"QuoteInAValueIsWrittenAsAReference", "<head><meta name='author' content='Ann \"A\"'></head>",
     Defaults(), "<head>\r\n<meta name=\"Author\" content=\"Ann &quot;A&quot;\"></head>"},
    {"TitleSpanningLinesKeepsItsBreaks", "<head><title>one\r\ntwo</title></head>", Defaults(),
     "<head>\r\n<title>one\r\ntwo</title></head>"},
    {"ValuesComeFromTheUnchangedPage", "<head><title>T</title></head>",
     With([](HtmlPassportOptions& o) { o.description = "%%3"; }),
     "<head>\r\n<title>T</title>\r\n<meta name=\"description\" content=\"T\"></head>"},
};

class PassportPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(PassportPage, RewritesThePassport) {
    const PageCase& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    RunControl run;
    // The file name matters only to the case with %%1, where news.html turns "My %%1 page" into
    // "My news page".
    EXPECT_EQ(WritePassport(c.page, "/site/news.html", c.options, &run), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassportPage, ::testing::ValuesIn(kPageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PassportPageTwice, TagsWrittenAreFoundAndReplacedByTheNextRun) {
    CodePageScope scope(CodePage::Utf8);
    HtmlPassportOptions o = Defaults();
    o.author = "Ann";
    o.noCache = true;
    const std::string once = WritePassport(kNewsPage, "/site/news.html", o);
    const std::string twice = WritePassport(once, "/site/news.html", o);
    // The description is empty because the news page has none: %%5 then expands to nothing and no
    // tag is written for it.
    const std::string block = HeadBlock({"News", "a,b", "", "Ann"}, true);
    // 14 is the length of "<html>", CR LF and "<head>": 6 + 2 + 6. The comparison thus covers the
    // start of the page up to the end of the block.
    EXPECT_EQ(once.substr(0, 14 + block.size()), "<html>\r\n<head>" + block);
    EXPECT_EQ(twice.substr(0, 14 + block.size()), "<html>\r\n<head>" + block);
    // The start of the page could be right while an old tag still stood further down, so each tag
    // is counted over the whole page. The count minds letter case, so the tags are spelled here
    // just as the block writes them.
    for (const char* tag : {"<title>", "<meta name=\"keywords\"", "<meta name=\"Author\"",
                            "<meta http-equiv=\"Pragma\""})
        EXPECT_EQ(Count(twice, tag), 1u) << tag;
}

// ---- The batch on real files ----

class PassportBatch : public test::ToolBatchTest<HtmlPassport> {};

// The block is built with CR LF, but the page is saved with the line break style found when it was
// loaded, so the bytes on disk hold LF only.
TEST_F(PassportBatch, EmptyFieldsTakeTheirCodesAndLineBreaksStayLf) {
    const auto page = Make("news.htm", "<html><head>\n<title>Old</title>\n</head></html>\n");
    tool.options.keywords = "%%1";
    // The text file lies outside the tool's HTML set. It does not stop the batch, but it is not
    // changed and gets no start event, as the last two checks show.
    EXPECT_EQ(Run({page, Make("notes.txt", "x\n")}).outcome, BatchOutcome::Finished);
    // The preparation writes the codes into the tool's own options, so they can be seen there
    // after the run; a field that was already filled in keeps its text.
    EXPECT_EQ(tool.options.title, "%%3");
    EXPECT_EQ(tool.options.keywords, "%%1");
    EXPECT_EQ(tool.options.description, "%%5");
    EXPECT_EQ(tool.options.author, "%%6");
    EXPECT_EQ(ReadBytes(page),
              "<html><head>\n<title>Old</title>\n<meta name=\"keywords\" content=\"news\">\n"
              "</head></html>\n");
    EXPECT_EQ(ReadBytes(dir / "notes.txt"), "x\n");
    EXPECT_EQ(events.started, (std::vector<std::string>{page}));
}

// The first run does change the page: the title becomes B and the passport tags lose their
// indentation. Each of them takes its line and the blanks before it along when removed, so the
// second run rebuilds the same head instead of adding lines or blanks.
TEST_F(PassportBatch, ASecondRunWithTheSameFieldsChangesNothing) {
    // Indented tags on lines of their own, as editors write heads.
    const auto page = Make("p.htm",
                           "<html>\n<head>\n  <meta charset=\"utf-8\" />\n  <title>A</title>\n"
                           "  <meta name=\"keywords\" content=\"k\" />\n</head>\n<body>x</body>\n"
                           "</html>\n");
    tool.options.title = "B";
    tool.options.noCache = true;
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    const std::string once = ReadBytes(page);
    // Taken after the first run, since that one is expected to write the page; only the second has
    // to leave it alone.
    struct stat first {};
    ::stat(page.c_str(), &first);
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), once);
    struct stat second {};
    ::stat(page.c_str(), &second);
    // Equal bytes alone would not show whether the page was saved again with the same content. A
    // save that puts a new file in place of the old one would change the inode number.
    EXPECT_EQ(second.st_ino, first.st_ino) << "an unchanged page is not written again";
}

// The counterpart of the LF test above: the break before the new title and the one at the end of
// the page are both CR LF on disk.
TEST_F(PassportBatch, CrLfPageKeepsCrLf) {
    const auto page = Make("a.html", "<head></head>\r\n");
    tool.options.title = "T";
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), "<head>\r\n<title>T</title></head>\r\n");
}

TEST_F(PassportBatch, ReadOnlyMissingAndBinaryPagesAreLeftAlone) {
    const auto readOnly = Make("ro.htm", "<head></head>\n");
    ::chmod(readOnly.c_str(), 0444);
    // The length is given because the text holds a zero byte; without it the string would end
    // after "<head>". It counts 6 + 1 + 7 + 1 = 15 bytes.
    const std::string binaryBytes("<head>\0</head>\n", 15);
    const auto binary = Make("bin.htm", binaryBytes);
    // Only the path is built; no file is made, so the batch meets a page that does not exist.
    const auto missing = (dir / "gone.htm").string();
    tool.options.title = "T";
    // Leaving a page alone is not a failure: the batch finishes normally although none of the
    // three pages is written.
    EXPECT_EQ(Run({readOnly, missing, binary}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(readOnly), "<head></head>\n");
    EXPECT_EQ(ReadBytes(binary), binaryBytes);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // A missing page is left alone like a read-only one: it still gets its status line.
    EXPECT_EQ(events.started, (std::vector<std::string>{readOnly, missing, binary}));
}

// With the second argument set, the page is reported by name among the output lines, while the
// file keeps its bytes even though the title field would change it.
TEST_F(PassportBatch, DryRunNamesThePageAndWritesNothing) {
    const auto page = Make("a.htm", "<head></head>\n");
    tool.options.title = "T";
    EXPECT_EQ(Run({page}, true).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), "<head></head>\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{page}));
}

// Differs from the batch whose pages are all left alone: there the files passed the filter and the
// run finished, while here the filter leaves no page at all, which has its own outcome and
// message.
TEST_F(PassportBatch, NoHtmlPageIsNothingToDo) {
    const auto result = Run({Make("a.txt", "x")});
    EXPECT_EQ(result.outcome, BatchOutcome::NothingToDo);
    EXPECT_EQ(result.message, texts.noHtml);
}

TEST(PassportOptions, TableMapsKeysMembersAndFlags) {
    using O = HtmlPassportOptions;
    // The text is the settings section of untouched options: the flag as 0 and four empty fields,
    // in the order of the table's rows. The fields are empty and not "%%3" to "%%6" because the
    // codes are filled in only when a batch is prepared. A new row in the table needs its key here
    // and a row in the list below.
    test::ExpectOptionTable<O>(
        O::Table(), "[HTMLPassport]\nNoCache=0\nTitle=\nKeywords=\nDescription=\nAuthor=\n",
        {
            {"NoCache", &O::noCache, "--no-cache"},
            {"Title", &O::title, "--title"},
            {"Keywords", &O::keywords, "--keywords"},
            {"Description", &O::description, "--description"},
            {"Author", &O::author, "--author"},
        });
}

}  // namespace
}  // namespace qv
