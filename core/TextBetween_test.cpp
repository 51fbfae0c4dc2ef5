// TextBetween on a table of texts in both code pages (delimiters in other letter case,
// missing ones, the closing searched only after the opening), and on long texts whose
// opening straddles the slices the search lets events run between.
#include "core/TextBetween.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/CodePage.h"

namespace qv {
namespace {

// An empty expected stands for a missing delimiter as well as for nothing between two that were
// found.
struct BetweenCase {
    // Becomes the end of the test's name, so it must be unique and free of spaces and punctuation.
    const char* name;
    CodePage codePage;
    // A hex escape in a literal swallows any hex digits after it, so a letter from A to F that
    // follows one needs a new literal.
    std::string text, opening, closing;
    std::string expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BetweenCase; a
// failure then shows the case's name, not a dump of its bytes.
void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << c.name;
}

// A RunControl that counts how often events were let run.
class CountingRun : public RunControl {
  public:
    int pumps = 0;

  protected:
    void pump() override { ++pumps; }
};

class TextBetweenTable : public ::testing::TestWithParam<BetweenCase> {};

// Each case runs twice because the opening is found by two paths: one plain search without a run,
// slice by slice with one. Both must give the same text.
TEST_P(TextBetweenTable, GivesTheTextBetweenTheDelimiters) {
    const BetweenCase& c = GetParam();
    CodePageScope scope(c.codePage);
    EXPECT_EQ(TextBetween(c.text, c.opening, c.closing), c.expected);
    CountingRun run;
    EXPECT_EQ(TextBetween(c.text, c.opening, c.closing, &run), c.expected) << "with events";
}

// "\xC3\x89" is É and "\xC3\xA9" é in UTF-8; "\xC9" and "\xE9" the same in Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextBetweenTable,
    ::testing::Values(
        BetweenCase{"QuoteAsBothDelimiters", CodePage::Utf8, "say \"word\" now", "\"", "\"",
                    "word"},
        BetweenCase{"TitleTagsInOtherCase", CodePage::Utf8, "<TITLE>Home</Title>", "<title>",
                    "</TITLE>", "Home"},
        BetweenCase{"FirstOpeningAndFirstClosingAfterIt", CodePage::Utf8, "[a] [b]", "[", "]", "a"},
        BetweenCase{"ClosingBeforeTheOpeningIsPassedOver", CodePage::Utf8, "] x [y] z", "[", "]",
                    "y"},
        BetweenCase{"ClosingOverlappingTheOpeningIsNotTaken", CodePage::Utf8, "aaab", "aa", "ab",
                    ""},
        BetweenCase{"ClosingRightAfterTheOpening", CodePage::Utf8, "xaaby", "aa", "b", ""},
        BetweenCase{"MissingOpening", CodePage::Utf8, "no delimiters", "<", ">", ""},
        BetweenCase{"MissingClosing", CodePage::Utf8, "open < but never closed", "<", ">", ""},
        BetweenCase{"EmptyText", CodePage::Utf8, "", "", "", ""},
        BetweenCase{"EmptyOpeningMatchesAtTheStart", CodePage::Utf8, "head: rest", "", ":", "head"},
        BetweenCase{"EmptyClosingGivesNothing", CodePage::Utf8, "a<b>c", "<", "", ""},
        BetweenCase{"OpeningAtTheVeryEnd", CodePage::Utf8, "abc<", "<", ">", ""},
        BetweenCase{"MultiLineDelimiters", CodePage::Utf8, "top\r\nBEGIN\r\nbody\r\nEND\r\n",
                    "begin\r\n", "\r\nend", "body"},
        BetweenCase{"Utf8AccentedDelimitersInOtherCase", CodePage::Utf8,
                    "x \xC3\x89t\xC3\xA9: 1 \xC3\x89T\xC3\x89",
                    "\xC3\xA9T\xC3\x89:", "\xC3\xA9t\xC3\xA9", " 1 "},
        BetweenCase{"Utf8StrayByteMatchesOnlyItself", CodePage::Utf8, "a\xE9[b]\xC9", "\xE9[",
                    "]\xC9", "b"},
        BetweenCase{"Utf8StrayByteIsNoLetter", CodePage::Utf8, "a\xE9[b]", "\xC9[", "]", ""},
        BetweenCase{"Cp1252AccentedDelimitersInOtherCase", CodePage::Cp1252,
                    "x \xC9t\xE9: 1 \xC9T\xC9", "\xE9T\xC9:", "\xE9t\xE9", " 1 "},
        BetweenCase{"Cp1252LettersOutsideAsciiPair", CodePage::Cp1252, "<\xC0>\x8A\xC0</\xC0>",
                    "<\xE0>", "</\xE0>", "\x8A\xC0"},
        BetweenCase{"Cp1252AsciiCaseIgnored", CodePage::Cp1252, "<B>bold</b>", "<b>", "</B>",
                    "bold"}),
    [](const ::testing::TestParamInfo<BetweenCase>& info) { return info.param.name; });

TEST(TextBetweenLong, OpeningAcrossASliceBoundaryIsFoundWithEventsRunning) {
    CodePageScope scope(CodePage::Utf8);
    const std::size_t slice = 64 * 1024;
    // The opening is 7 bytes long, so the first slice's view ends 6 bytes past the boundary. At
    // slice - 1 the match just fits into it; at slice it is one byte too long and falls to the
    // second slice. At 3 * slice - 2 the boundary cuts the two-byte letter in half.
    for (const std::size_t at : {slice - 4, slice - 1, slice, 3 * slice - 2}) {
        std::string text(at, 'x');
        text += "<\xC3\x89Tag>value</tag>";
        text.append(1000, 'y');
        CountingRun run;
        EXPECT_EQ(TextBetween(text, "<\xC3\xA9tag>", "</TAG>", &run), "value") << at;
        // The unsliced search is the yardstick: a failure of the line above alone points to the
        // slicing.
        EXPECT_EQ(TextBetween(text, "<\xC3\xA9tag>", "</TAG>"), "value") << at;
    }
}

TEST(TextBetweenLong, EventsRunWhileALongTextIsSearched) {
    CodePageScope scope(CodePage::Utf8);
    const std::string text(8 * 64 * 1024, 'x');
    CountingRun run;
    // With no opening in the text, all eight slices are searched and the closing is never looked
    // for.
    EXPECT_EQ(TextBetween(text, "<", ">", &run), "");
    // The search calls pumpSoon after each slice; the test asks for one pump at least, not for
    // eight.
    EXPECT_GE(run.pumps, 1);
}

}  // namespace
}  // namespace qv
