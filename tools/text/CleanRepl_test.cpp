// The cleaner and replacer's three passes on tables of texts, options read afresh during
// a pass, the settings section, and the batch over real files.
#include "tools/text/CleanRepl.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <random>

#include "core/CodePage.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// One row of a pass table: text goes in with options, and expected has to come out byte for byte.
// The name becomes part of the test's name.
struct PassCase {
    const char* name;
    std::string text;
    CleanReplOptions options;
    std::string expected;
};

// GoogleTest finds this overload by argument lookup and prints a row by its name, instead of
// dumping the bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the case through CleanText, which picks the pass from options.pass, so the tables check
// that choice too. The code page scope must be alive during the call, because matching letters
// without regard to case depends on it.
std::string RunPass(const PassCase& c) {
    RunControl run;
    CodePageScope utf8(CodePage::Utf8);
    return CleanText(c.text, c.options, run);
}

// ---- Common pass ----

CleanReplOptions Markers(std::string s1, std::string s2, std::string r = "", bool inclusive = false,
                         bool remove = true) {
    // The pass is not set here, so the cases built with this rely on a new CleanReplOptions
    // standing for the Common pass.
    CleanReplOptions o;
    o.remove = remove;
    o.startMarker = std::move(s1);
    o.endMarker = std::move(s2);
    o.replacement = std::move(r);
    o.inclusive = inclusive;
    return o;
}

// Sets the flags that Markers has no parameter for. It works on its own copy and returns it, so it
// can be used inside a table row; the lambda passed must capture nothing, or it will not convert
// to a plain function pointer.
CleanReplOptions With(CleanReplOptions o, void (*change)(CleanReplOptions&)) {
    change(o);
    return o;
}

// The page must stay above the table that copies it: objects in one source file are initialised
// from top to bottom, and the table would otherwise copy a string not yet built. The tags differ
// in case, and one has an attribute.
const std::string kPage =
    "<html><head><title>t</title></head>\r\n<BODY bgcolor=\"white\">\r\nold text\r\n"
    "</Body>\r\n</html>\r\n";
// The new text touches both tags, since the range runs from right after the start tag's ">" to the
// "<" of the end tag. The line breaks around the old text are part of the range and go with it.
const std::string kPageNew =
    "<html><head><title>t</title></head>\r\n<BODY bgcolor=\"white\">NEW</Body>\r\n</html>\r\n";

// Rows with remove set to false expect the range alone, without the text around it or the final
// break. In "head\r\nmid\r\ntail\r\n", 17 bytes long, a range from "mid" to the end covers offsets
// 6 to 15, so removing it leaves the break after "head" and the final one.
const PassCase kCommonCases[] = {
    {"RemoveInclusive", "a<s>1</s>b\r\n", Markers("<s>", "</s>", "", true), "ab\r\n"},
    {"ReplaceContent", "a<s>1</s>b\r\n", Markers("<s>", "</s>", "X"), "a<s>X</s>b\r\n"},
    {"LeaveInclusiveKeepsExactlyTheRange", "a<s>1</s>b\r\n",
     Markers("<s>", "</s>", "", true, false), "<s>1</s>"},
    {"LeaveContentKeepsExactlyTheContent", "a<s>1</s>b\r\n",
     Markers("<s>", "</s>", "", false, false), "1"},
    {"NearestStartBeforeTheEndCaseIgnored", "xAyAzB\r\n", Markers("a", "b", "", true), "xAy\r\n"},
    {"EmptyEndMarkerInsertsAfterTheStart", "one two\r\n", Markers("one", "", "1"), "one1 two\r\n"},
    {"EmptyEndMarkerInclusiveReplacesTheMarker", "one two\r\n", Markers("one", "", "1", true),
     "1 two\r\n"},
    {"EndNeverFoundLeavesTextAlone", "a<s>1\r\n", Markers("<s>", "</s>", "X", true), "a<s>1\r\n"},
    {"EndBeforeTheStartIsNotAnEnd", "</s>a<s>b</s>\r\n", Markers("<s>", "</s>", "X"),
     "</s>a<s>X</s>\r\n"},
    {"EndOverlappingTheStartIsNotTaken", "aaa\r\n", Markers("aa", "a", "X"), "aaa\r\n"},
    {"OnlyTheFirstRangeWithoutReplaceAll", "<s>1</s><s>2</s>\r\n", Markers("<s>", "</s>", "X"),
     "<s>X</s><s>2</s>\r\n"},
    {"BodyRangeKeepsBothTagsNotInclusive", kPage,
     With(Markers("", "", "NEW"),
          [](CleanReplOptions& o) { o.fromBodyStart = o.toBodyEnd = true; }),
     kPageNew},
    {"BodyRangeKeepsBothTagsInclusive", kPage,
     With(Markers("", "", "NEW", true),
          [](CleanReplOptions& o) { o.fromBodyStart = o.toBodyEnd = true; }),
     kPageNew},
    {"BodyEndBeforeTheFirstStartMarkerIgnored", "a</body>b[c</body>d\r\n",
     With(Markers("[", "", "", true), [](CleanReplOptions& o) { o.toBodyEnd = true; }),
     "a</body>b</body>d\r\n"},
    {"ToTheEndRemoveKeepsTheFinalBreak", "head\r\nmid\r\ntail\r\n",
     With(Markers("mid", "", "", true), [](CleanReplOptions& o) { o.toEnd = true; }),
     "head\r\n\r\n"},
    {"ToTheEndLeave", "head\r\nmid\r\ntail\r\n",
     With(Markers("mid", "", "", true, false), [](CleanReplOptions& o) { o.toEnd = true; }),
     "mid\r\ntail"},
    {"FromTheBeginningToEndMarker", "abc<s>def\r\n",
     With(Markers("", "<s>"), [](CleanReplOptions& o) { o.fromBeginning = true; }), "<s>def\r\n"},
    {"FromTheBeginningToEndMarkerInclusive", "abc<s>def\r\n",
     With(Markers("", "<s>", "", true), [](CleanReplOptions& o) { o.fromBeginning = true; }),
     "def\r\n"},
    {"FromTheBeginningToTheEndWithReplaceAllOnce", "a\r\nb\r\n",
     With(Markers("", "", "Z"),
          [](CleanReplOptions& o) { o.fromBeginning = o.toEnd = o.replaceAll = true; }),
     "Z\r\n"},
    {"FromTheBeginningNoEndWithReplaceAllOnce", "ab\r\n",
     With(Markers("", "", "Z"), [](CleanReplOptions& o) { o.fromBeginning = o.replaceAll = true; }),
     "Zab\r\n"},
    {"StartMarkerToTheEndWithReplaceAllOnce", "x1y1z\r\n",
     With(Markers("1", "", "-"), [](CleanReplOptions& o) { o.toEnd = o.replaceAll = true; }),
     "x1-\r\n"},
    {"ReplaceAllFindsAdjacentMatches", "ababab\r\n",
     With(Markers("ab", "", "", true), [](CleanReplOptions& o) { o.replaceAll = true; }), "\r\n"},
    {"ReplaceAllWithALongerReplacement", "a.b.c\r\n",
     With(Markers(".", "", "...", true), [](CleanReplOptions& o) { o.replaceAll = true; }),
     "a...b...c\r\n"},
    {"ReplaceAllBetweenMarkers", "x<b>1</b>y<B>22</b>z\r\n",
     With(Markers("<b>", "</b>", "-"), [](CleanReplOptions& o) { o.replaceAll = true; }),
     "x<b>-</b>y<B>-</b>z\r\n"},
    {"ReplaceAllResumesAtTheEndMarker", "[a][b]c]\r\n",
     With(Markers("[", "]", "X"), [](CleanReplOptions& o) { o.replaceAll = true; }),
     "[X][X]c]\r\n"},
    {"ReplaceAllInsertsAfterEachStart", "one two one\r\n",
     With(Markers("one", "", "1"), [](CleanReplOptions& o) { o.replaceAll = true; }),
     "one1 two one1\r\n"},
    {"ReplaceAllAfterEachBodyTag", "<body>a<body x>b\r\n",
     With(Markers("", "", "!"), [](CleanReplOptions& o) { o.fromBodyStart = o.replaceAll = true; }),
     "<body>!a<body x>!b\r\n"},
    {"ReplaceAllEachBody", "<body>a</body><body>b</body>\r\n",
     With(Markers("", "", "X"),
          [](CleanReplOptions& o) { o.fromBodyStart = o.toBodyEnd = o.replaceAll = true; }),
     "<body>X</body><body>X</body>\r\n"},
    {"ReplaceAllCaseOfUtf8Letters", "\xC3\x84pfel \xC3\xA4pfel\r\n",
     With(Markers("\xC3\xA4", "", "ae", true), [](CleanReplOptions& o) { o.replaceAll = true; }),
     "aepfel aepfel\r\n"},
    {"MarkerAcrossLineBreaks", "a\r\nb\r\nc\r\n", Markers("a\r\n", "\r\nc", "-"),
     "a\r\n-\r\nc\r\n"},
    {"EmptyStartMarkerMarksNothing", "abc\r\n", Markers("", "b", "X"), "abc\r\n"},
    {"EmptyText", "", Markers("a", "b", "X"), ""},
};

// Each pass has a fixture of its own, which ties its table to its own test. With a shared one,
// every table would run through every test written for it.
class CommonPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(CommonPass, GivesTheExpectedText) {
    EXPECT_EQ(RunPass(GetParam()), GetParam().expected);
}

// The row's name is used as the test's suffix, so within a table it must be unique and made of
// letters, digits or underscores. Other tables may reuse it, as they do with "AllFour".
INSTANTIATE_TEST_SUITE_P(Cases, CommonPass, ::testing::ValuesIn(kCommonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Common pass walked literally: one position at a time, the text changed in place at
// each operation. The pass itself skips, remembers searches and builds its output once;
// on small random texts both must agree.
std::string ReferenceCommonPass(std::string t, const CleanReplOptions& o) {
    constexpr auto none = std::string::npos;
    // The bounds of the range, where none means not found yet. They outlive a single step, and the
    // operation takes place at the first position where both are known.
    std::size_t a = none, e = none;
    // These remember that a bound came from a rule that holds at every position, not from
    // something found in the text. Replace All needs them to know when to stop.
    bool aFromBeginning = false, eFromEnd = false;
    // The last byte is never visited as a position, so a one-byte text comes back unchanged, and
    // so does a one-byte marker that is the last byte of the text.
    for (std::size_t p = 0; p + 1 < t.size();) {
        const bool startFromMarker = !o.fromBeginning && !o.fromBodyStart;
        const bool endFromMarker = !o.toEnd && !o.toBodyEnd;
        if (o.fromBeginning) {
            a = 0;
            aFromBeginning = true;
        }
        // The start lies behind the ">" of the tag, so the tag is kept even when Inclusive is on.
        // A "<body" with no ">" after it gives no start.
        if (o.fromBodyStart && SameTextAt(t, p, "<body") && t.find('>', p) != none) {
            a = t.find('>', p) + 1;
            aFromBeginning = false;
        }
        if (o.toEnd) {
            // The final line break is left outside the range. In "a\r\nb\r\n", 6 bytes long, the
            // end is 4, so replacing from the beginning with "Z" gives "Z\r\n".
            e = t.ends_with("\r\n") ? t.size() - 2 : t.size();
            eFromEnd = true;
        }
        // An end tag counts only after a start. In "a</body>b[c</body>d" the tag at 1 is passed
        // over, "[" sets the start at 9, and the tag at 11 ends the range, so just "[c" is
        // removed.
        if (o.toBodyEnd && a != none && a < p && SameTextAt(t, p, "</body>")) {
            e = p;
            eFromEnd = false;
        }
        // A later match overwrites an earlier one until an end is found, so the nearest start
        // wins. In "xAyAzB" from "a" to "b" the start moves from 1 to 3, and the inclusive range 3
        // to 6 leaves "xAy".
        if (startFromMarker && !o.startMarker.empty() && SameTextAt(t, p, o.startMarker)) {
            a = p;
            aFromBeginning = false;
        }
        // The lengths to step over when the markers are to be kept. They are zero for the
        // box-driven bounds, which already point at the content.
        const std::size_t s = startFromMarker ? o.startMarker.size() : 0;
        const std::size_t len2 = endFromMarker ? o.endMarker.size() : 0;
        // Unless Inclusive is on, the end marker may not overlap the start marker. In "aaa" with
        // start "aa" and end "a" the start moves to 1, so an end would have to be at 3 or later;
        // the "a" at 2 is refused and the text stays.
        if (endFromMarker && !o.endMarker.empty() && a != none && a < p &&
            (o.inclusive || p >= a + s) && SameTextAt(t, p, o.endMarker)) {
            // The end is stored behind the marker; its length is taken off again below when the
            // marker is to be kept.
            e = p + o.endMarker.size();
            eFromEnd = false;
        }
        // No end marker means that the range closes right after the start marker. With replacement
        // "1", "one two" becomes "one1 two", or "1 two" with Inclusive, where the range is the
        // marker itself.
        if (endFromMarker && o.endMarker.empty() && a != none) {
            e = a + s;
            eFromEnd = false;
        }
        if (a != none && e != none) {
            const std::size_t rs = o.inclusive ? a : a + s;
            const std::size_t re = o.inclusive ? e : e - len2;
            // The bounds can cross. With "a\r\n", start marker "\r\n" and the end of the text as
            // end, the content would begin at 3 and end at 1; without this test the unsigned
            // length below would wrap round.
            if (rs <= re) {
                if (!o.remove)
                    return t.substr(rs, re - rs);
                t = t.substr(0, rs) + o.replacement + t.substr(re);
                // A bound set afresh at every position would be found again after each
                // replacement, so Replace All does one operation in these cases and stops. "ab"
                // from the beginning with "Z" gives "Zab", not an endless row of Zs.
                if (!o.replaceAll || aFromBeginning || eFromEnd)
                    return t;
                // Both bounds are dropped and the walk resumes behind the replacement, which is
                // therefore not searched: "." replaced by "..." ends. A kept end marker is walked
                // over again but ends nothing, as there is no start before it.
                a = e = none;
                p = rs + o.replacement.size();
                continue;
            }
        }
        ++p;
    }
    return t;
}

TEST(CommonPassModel, AgreesWithTheLiteralWalkOnRandomTexts) {
    // Small fragments that often join into markers, nested tags and near misses. The two-byte
    // letter is lower case here and upper case among the start markers, so matching has to fold
    // it.
    const char* pieces[] = {"a",       "A",    "b", "<", ">", "<body>", "<BODY x>",
                            "</body>", "\r\n", "[", "]", " ", "ab",     "\xC3\xA4"};
    const char* starts[] = {"a", "ab", "[", "<", "\xC3\x84", "\r\n"};
    const char* ends[] = {"b", "]", ">", "", "a", "\r\n"};
    const char* replacements[] = {"", "R", "ab", "[x]"};
    // The seed is fixed, so a failure comes back at the same round on the next run.
    std::mt19937 rng(1234);
    // The array is taken by reference, because std::size needs its length and would not accept a
    // decayed pointer.
    auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
    CodePageScope utf8(CodePage::Utf8);
    for (int n = 0; n < 30000; ++n) {
        std::string text;
        for (unsigned k = rng() % 14; k > 0; --k)
            text += pick(pieces);
        // Four texts in five end in a line break, so the range to the end is tried both with a
        // break to keep and without one.
        if (rng() % 5 != 0)
            text += "\r\n";
        CleanReplOptions o;
        o.startMarker = pick(starts);
        o.endMarker = pick(ends);
        o.replacement = pick(replacements);
        const unsigned bits = rng();
        o.remove = (bits & 1) == 0 || (bits & 2) == 0;  // Remove three times in four
        o.inclusive = bits & 4;
        o.replaceAll = bits & 8;
        // Two bits choose the kind of start: 0x10 is the beginning, 0x20 the body tag, and 0 or
        // 0x30 the marker. The two flags are thus never set together, which matches the boxes in
        // the window; the next two bits do the same for the end.
        o.fromBeginning = (bits & 0x30) == 0x10;
        o.fromBodyStart = (bits & 0x30) == 0x20;
        o.toEnd = (bits & 0xC0) == 0x40;
        o.toBodyEnd = (bits & 0xC0) == 0x80;
        RunControl run;
        // Proc1 is called directly, so options.pass plays no part. The first mismatch ends the
        // test and prints the text and options that led to it.
        ASSERT_EQ(Proc1(text, o, run), ReferenceCommonPass(text, o))
            << "text \"" << text << "\" from \"" << o.startMarker << "\" to \"" << o.endMarker
            << "\" bits " << bits;
    }
}

TEST(CommonPassCodePage, Cp1252LettersMatchTheirOtherCase) {
    // In this code page the letter is a single byte, C4 or E4, while the table's UTF-8 row has it
    // as two. The scope decides how the bytes pair up as upper and lower case.
    CodePageScope cp(CodePage::Cp1252);
    RunControl run;
    CleanReplOptions o = Markers("\xE4", "", "ae", true);  // a-umlaut matches A-umlaut
    o.replaceAll = true;
    EXPECT_EQ(Proc1("\xC4pfel \xE4pfel\r\n", o, run), "aepfel aepfel\r\n");
}

// ---- HTML pass ----

CleanReplOptions Html(bool images, bool scripts, bool minorTags, bool optimize) {
    CleanReplOptions o;
    // Needed for the table cases, which go through CleanText; the random test calls Proc2 directly
    // and does not depend on it.
    o.pass = CleanPass::Html;
    o.images = images;
    o.scripts = scripts;
    o.minorTags = minorTags;
    o.optimize = optimize;
    return o;
}

// Each stretch of white space is joined by itself, even if the tag between two of them is removed.
// In "AllFour" the meta tag, the script, the image and the comment go, but the four stretches
// around them each leave one space, hence four spaces before "<b>".
const PassCase kHtmlCases[] = {
    {"OptimizeJoinsLinesButKeepsPre", "<p>a\r\nb</p>\r\n<pre>x\r\ny</pre>\r\n<p>c   d\te</p>\r\n",
     Html(false, false, false, true), "<p>a b</p> <pre>x\r\ny</pre> <p>c d\te</p> "},
    {"OptimizeKeepsSingleSpacesAndTabs", "a b\t\tc", Html(false, false, false, true), "a b\t\tc"},
    {"OptimizeJoinsScriptsToo", "<script>\r\nx\r\n</script>", Html(false, false, false, true),
     "<script> x </script>"},
    {"ScriptsAndTheCommentAfterThem", "a<script>var b;</script><!-- c -->d\r\n",
     Html(false, true, true, false), "ad\r\n"},
    {"ScriptsAloneKeepComments", "a<SCRIPT src=x></script><!-- c -->d\r\n",
     Html(false, true, false, false), "a<!-- c -->d\r\n"},
    {"ScriptWithoutItsEndStays", "<script>x", Html(false, true, false, false), "<script>x"},
    {"CommentOpenerInsideAScriptStays", "<script>if (a<!--b) c();</script><!--z-->\r\n",
     Html(false, false, true, false), "<script>if (a<!--b) c();</script>\r\n"},
    {"MinorTagsMetaDoctypeAndCommentEndingAtFirstBracket",
     "<!DOCTYPE html><META charset=x><p>t</p><!-- a > b -->\r\n", Html(false, false, true, false),
     "<p>t</p> b -->\r\n"},
    {"LinkAroundUpperCaseImageRemovedWhole", "<a href=x><IMG src=y></a>z<a href=q>text</a>\r\n",
     Html(true, false, false, false), "z<a href=q>text</a>\r\n"},
    {"ImagesRemoved", "a<img src=b>c<IMG\r\nalt=d>e\r\n", Html(true, false, false, false),
     "ace\r\n"},
    {"LinkWithoutEndStaysItsImageGoes", "<a href=x><img src=y>", Html(true, false, false, false),
     "<a href=x>"},
    {"ImageAfterTheLinkDoesNotTakeTheLink", "<a href=x>t</a><img src=y>",
     Html(true, false, false, false), "<a href=x>t</a>"},
    {"AllFour", "<html>\r\n<meta x>\r\n<script>s</script>  <img a>\r\n<!--c--><b>bold</b>\r\n",
     Html(true, true, true, true), "<html>    <b>bold</b> "},
    {"NothingChecked", "<p>\r\n  x</p>", Html(false, false, false, false), "<p>\r\n  x</p>"},
};

class HtmlPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(HtmlPass, GivesTheExpectedText) {
    EXPECT_EQ(RunPass(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlPass, ::testing::ValuesIn(kHtmlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Advanced pass ----

CleanReplOptions Advanced(bool doubleSpaces, bool finalSpaces, bool trimEnd, bool emptyLines) {
    CleanReplOptions o;
    o.pass = CleanPass::Advanced;
    o.doubleSpaces = doubleSpaces;
    o.finalSpaces = finalSpaces;
    o.trimEndOfFile = trimEnd;
    o.emptyLines = emptyLines;
    return o;
}

// Rows with several boxes on fix the order in which the rules act. In "AllFour" the three spaces
// after "b" shrink to one and that one stays, because the double space rule takes the run before
// the final space rule can see it.
const PassCase kAdvancedCases[] = {
    {"DoubleSpacesActsBeforeFinalSpaces", "a   \r\nb\r\n", Advanced(true, true, false, false),
     "a \r\nb\r\n"},
    {"FinalSpacesAlone", "a   \r\nb \r\n", Advanced(false, true, false, false), "a\r\nb\r\n"},
    {"FinalSpacesOnlyBeforeABreak", "a  b  ", Advanced(false, true, false, false), "a  b  "},
    {"DoubleSpaces", "a   b  c d\t\tz", Advanced(true, false, false, false), "a b c d\t\tz"},
    {"ThreeLineBreaksBecomeOne", "a\r\n\r\n\r\nb\r\n", Advanced(false, false, false, true),
     "a\r\nb\r\n"},
    {"LineOfSpacesRemoved", "a\r\n   \r\nb\r\n", Advanced(false, false, false, true), "a\r\nb\r\n"},
    {"TrimEndOfFile", "a b  \r\n\r\n  \r\n", Advanced(false, false, true, false), "a b"},
    {"TrimEndOfFileKeepsInnerBreaks", "a \r\nb\r\n", Advanced(false, false, true, false),
     "a \r\nb"},
    {"TrimEndOfFileStopsAtATab", "a\r\n\t\r\n", Advanced(false, false, true, false), "a\r\n\t"},
    {"AllFour", "  a  b   \r\n\r\n  \r\nc\r\n \r\n\r\n", Advanced(true, true, true, true),
     " a b \r\nc"},
    {"NothingChecked", "a  \r\n\r\n", Advanced(false, false, false, false), "a  \r\n\r\n"},
};

class AdvancedPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(AdvancedPass, GivesTheExpectedText) {
    EXPECT_EQ(RunPass(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdvancedPass, ::testing::ValuesIn(kAdvancedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The HTML and Advanced passes walked literally, one position at a time, as a model for
// the passes, which skip plain stretches eight bytes at a time and copy lazily.
std::string ReferenceHtmlPass(std::string_view t, const CleanReplOptions& o) {
    // Tabs are left out on purpose of the comparison, so Optimize keeps them: "c   d\te" becomes
    // "c d\te".
    const auto space = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    constexpr auto none = std::string_view::npos;
    std::string out;
    // Plain flags, not depth counters: one closing tag ends the state however many opening tags
    // came before it.
    bool pre = false, script = false;
    for (std::size_t i = 0; i < t.size();) {
        // The flags are brought up to date before any removal rule looks at this position. "<pre>"
        // has to match with its bracket, so one with attributes does not protect its text, while
        // "<script" matches with attributes too.
        if (t[i] == '<') {
            if (SameTextAt(t, i, "<pre>"))
                pre = true;
            else if (SameTextAt(t, i, "</pre>"))
                pre = false;
            else if (SameTextAt(t, i, "<script"))
                script = true;
            else if (SameTextAt(t, i, "</script>"))
                script = false;
        }
        // A run must begin with a space or CR and have a second white space character. "a\r\nb"
        // becomes "a b", a single space is copied as it is, and an LF can continue a run but not
        // begin one. Scripts are not exempt, only pre blocks.
        if (o.optimize && !pre && (t[i] == ' ' || t[i] == '\r') && i + 1 < t.size() &&
            space(t[i + 1])) {
            out += ' ';
            while (i < t.size() && space(t[i]))
                ++i;
            continue;
        }
        if (o.scripts && SameTextAt(t, i, "<script") && FindText(t, "</script>", i) != none) {
            // 9 is the length of "</script>". The jump passes over the closing tag that would have
            // cleared the flag, so it is cleared by hand; otherwise a comment right after the
            // script would be taken for script text and kept.
            i = FindText(t, "</script>", i) + 9;
            script = false;
            continue;
        }
        if (o.minorTags && SameTextAt(t, i, "<meta") && t.find('>', i) != none) {
            i = t.find('>', i) + 1;
            continue;
        }
        // Covers both the doctype and comments, and ends at the first ">". "<!-- a > b -->"
        // therefore leaves " b -->" behind. Inside a script the rule is off, so "if (a<!--b)" is
        // not cut.
        if (o.minorTags && !script && SameTextAt(t, i, "<!") && t.find('>', i) != none) {
            i = t.find('>', i) + 1;
            continue;
        }
        if (o.images && SameTextAt(t, i, "<img")) {
            // An image tag with no ">" after it is not removed; it falls through to the copy
            // below, one character at a time.
            if (t.find('>', i + 4) != none) {
                i = t.find('>', i + 4) + 1;
                continue;
            }
        } else if (o.images && SameTextAt(t, i, "<a ")) {
            const std::size_t end = FindText(t, "</a>", i + 4);
            const std::size_t image = FindText(t, "<img", i + 4);
            // The whole link goes only if an image begins before its closing tag. In "<a
            // href=x>t</a><img src=y>" the image comes after it, so the link is copied and just
            // the image is removed later. A link without "</a>" stays as well, but loses its
            // image.
            if (end != none && image != none && image < end) {
                i = end + 4;
                continue;
            }
        }
        out += t[i++];
    }
    return out;
}

std::string ReferenceAdvancedPass(std::string_view t, const CleanReplOptions& o) {
    const std::size_t n = t.size();
    std::string out;
    for (std::size_t pos = 0; pos < n;) {
        const char c = t[pos];
        // The run is replaced and skipped in one go, so the final space rule below does not see
        // the space that is left: with both on, "a   \r\n" gives "a \r\n".
        if (o.doubleSpaces && c == ' ' && pos + 1 < n && t[pos + 1] == ' ') {
            out += ' ';
            while (pos < n && t[pos] == ' ')
                ++pos;
            continue;
        }
        std::size_t k = pos;
        while (k < n && t[k] == ' ')
            ++k;
        // k is the first character after the spaces. They are dropped only if that is a CR, so
        // spaces at the very end of a text without a break stay, as in "a  b  ".
        if (o.finalSpaces && c == ' ' && k < n && t[k] == '\r') {
            pos = k;
            continue;
        }
        // Stops the copy once nothing but spaces and line breaks is left. A tab counts as content,
        // so "a\r\n\t\r\n" is cut to "a\r\n\t". A space or CR has to begin the tail; an LF does
        // not.
        if (o.trimEndOfFile && (c == ' ' || c == '\r') &&
            t.find_first_not_of(" \r\n", pos + 1) == std::string_view::npos)
            break;
        // A break followed only by spaces and another CR is dropped, and the walk goes on at that
        // CR. In "a\r\n   \r\nb" the first break and the three spaces go and the last break stays.
        // Spaces that lead up to text are not touched, since no CR follows them.
        if (o.emptyLines && c == '\r') {
            k = pos + 1;
            while (k < n && (t[k] == '\n' || t[k] == ' '))
                ++k;
            if (k < n && t[k] == '\r') {
                pos = k;
                continue;
            }
        }
        out += c;
        ++pos;
    }
    return out;
}

TEST(HtmlAndAdvancedModel, AgreeWithTheLiteralWalkOnRandomTexts) {
    // Besides whole tags there are lone CR and LF, unclosed "<img" and "<a ", and runs of spaces,
    // so that rules start and fail at many different offsets.
    const char* pieces[] = {" ",         "  ",   "    ", "\r\n",  "\r",       "\n",
                            "\t",        "word", "ab c", "<pre>", "</PRE>",   "<script>",
                            "</script>", "<!--", "-->",  ">",     "<meta x>", "<img",
                            "<IMG a>",   "<a ",  "</a>", "<p>",   "x y z",    "\xC3\xA4"};
    std::mt19937 rng(99);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        // Up to 39 pieces make texts long enough for plain stretches to cross the eight-byte
        // steps, with special characters falling at varying places within a step.
        for (unsigned k = rng() % 40; k > 0; --k)
            text += pieces[rng() % std::size(pieces)];
        const unsigned bits = rng();
        // One bit for each box, four for each pass, so the boxes are tried in all sorts of
        // combinations, and the same text serves both passes.
        CleanReplOptions html = Html(bits & 1, bits & 2, bits & 4, bits & 8);
        CleanReplOptions advanced = Advanced(bits & 16, bits & 32, bits & 64, bits & 128);
        RunControl run;
        ASSERT_EQ(Proc2(text, html, run), ReferenceHtmlPass(text, html))
            << "text \"" << text << "\" bits " << bits;
        ASSERT_EQ(Proc3(text, advanced, run), ReferenceAdvancedPass(text, advanced))
            << "text \"" << text << "\" bits " << bits;
    }
}

// The passes read the check boxes afresh while they walk: a box changed while events run
// (here at the first pump) takes effect from that point of the text on.
class TogglingRun : public RunControl {
  public:
    // Keeps a reference, not a copy: the flag must belong to the very options object that the pass
    // is reading, and must outlive the run.
    explicit TogglingRun(bool& flag) : flag_(flag) {}
    int pumps = 0;

  protected:
    void pump() override {
        // The count goes up on every pump, but only the first one sets the flag. The test reads
        // the count to make sure that there was a pump at all.
        if (pumps++ == 0)
            flag_ = true;
    }

  private:
    bool& flag_;
};

// Runs the pass over many copies of line with flag turned on at the first pump, and checks
// that the text is unchanged up to some copy and changed (line -> changed) from there on.
void ExpectChangeFromSomePointOn(CleanReplOptions o, bool CleanReplOptions::*flag,
                                 const std::string& line, const std::string& changed) {
    std::string text;
    // The text has to be long enough for the first pump to come somewhere in the middle: 100000
    // copies of a six-byte line make 600000 bytes.
    for (int i = 0; i < 100000; ++i)
        text += line;
    // o is this function's own copy, and the same object is passed to CleanText below. Binding the
    // flag to another copy would leave the pass with nothing to notice.
    TogglingRun run(o.*flag);
    const std::string out = CleanText(text, o, run);
    ASSERT_GE(run.pumps, 1);
    // This works only if changed does not occur in the repeated line. "a b\r\n" is not found in "a
    // b\r\n", so the first hit really is the first altered copy.
    const std::size_t first = out.find(changed);
    ASSERT_NE(first, std::string::npos);
    ASSERT_GT(first, 0u) << "the start of the text was walked before the box changed";
    // Nothing was altered before the first hit, so offsets in both texts still agree there and the
    // two beginnings can be compared directly.
    EXPECT_EQ(out.substr(0, first), text.substr(0, first));
    // From the first altered copy on, no original line may be left, which shows that the box stays
    // in effect and is not read just once.
    EXPECT_EQ(out.find(line, first), std::string::npos);
}

TEST(CleanPasses, ABoxCheckedDuringThePassActsFromThereOn) {
    ExpectChangeFromSomePointOn(Advanced(false, false, false, false),
                                &CleanReplOptions::doubleSpaces, "a  b\r\n", "a b\r\n");
    ExpectChangeFromSomePointOn(Html(false, false, false, false), &CleanReplOptions::images,
                                "x<img a>y\r\n", "xy\r\n");
    // With an empty end marker and an empty replacement, each match inserts nothing and the text
    // stays as it is. Once Inclusive comes on, the marker itself is in the range, so "x1y" turns
    // into "xy".
    CleanReplOptions all = Markers("1", "");
    all.replaceAll = true;
    ExpectChangeFromSomePointOn(all, &CleanReplOptions::inclusive, "x1y\r\n", "xy\r\n");
}

// ---- Settings ----

// The eleven check boxes are stored, in this order; the texts and the range boxes are not.
TEST(CleanReplOptionsTest, TableMapsKeysMembersAndFlags) {
    using O = CleanReplOptions;
    // A row with nullptr has a command line switch but no settings key. Remove is the one flag
    // that starts as 1, so it has a second switch to turn it off. The keys are not the member
    // names, as with "EOF" for trimEndOfFile, so renaming a member must leave its key alone.
    test::ExpectOptionTable<O>(O::Table(),
                               "[CleanRepl]\nRemove=1\nInclusive=0\nReplAll=0\nImages=0\n"
                               "Scripts=0\nMinorTags=0\nOptimize=0\nDblSpcs=0\nFinalSpcs=0\n"
                               "EOF=0\nEmptyStrings=0\n",
                               {
                                   {"Remove", &O::remove, "--remove", "--leave"},
                                   {nullptr, &O::startMarker, "--start"},
                                   {nullptr, &O::fromBeginning, "--from-beginning"},
                                   {nullptr, &O::fromBodyStart, "--from-body"},
                                   {nullptr, &O::endMarker, "--end"},
                                   {nullptr, &O::toEnd, "--to-end"},
                                   {nullptr, &O::toBodyEnd, "--to-body-end"},
                                   {"Inclusive", &O::inclusive, "--inclusive"},
                                   {nullptr, &O::replacement, "--replace"},
                                   {"ReplAll", &O::replaceAll, "--replace-all"},
                                   {"Images", &O::images, "--images"},
                                   {"Scripts", &O::scripts, "--scripts"},
                                   {"MinorTags", &O::minorTags, "--minor-tags"},
                                   {"Optimize", &O::optimize, "--optimize"},
                                   {"DblSpcs", &O::doubleSpaces, "--double-spaces"},
                                   {"FinalSpcs", &O::finalSpaces, "--final-spaces"},
                                   {"EOF", &O::trimEndOfFile, "--trim-eof"},
                                   {"EmptyStrings", &O::emptyLines, "--empty-lines"},
                               });
}

// ---- The batch over real files ----

class CleanBatch : public test::ToolBatchTest<CleanRepl> {};

TEST_F(CleanBatch, CommonPassNeedsAStart) {
    const std::string f = Make("a.txt", "a b\n");
    // Only the first row must be refused: the Common pass with neither marker nor start box. The
    // other two passes use no markers, so an empty one does not hold them back.
    const struct {
        CleanPass pass;
        std::string start;
        bool fromBeginning, fromBodyStart;
        bool runs;
    } rows[] = {
        {CleanPass::Common, "", false, false, false}, {CleanPass::Common, "a", false, false, true},
        {CleanPass::Common, "", true, false, true},   {CleanPass::Common, "", false, true, true},
        {CleanPass::Html, "", false, false, true},    {CleanPass::Advanced, "", false, false, true},
    };
    for (const auto& r : rows) {
        // Starts each row from the defaults, so that a start box set by one row cannot let the
        // next one through.
        tool.options = {};
        tool.options.pass = r.pass;
        tool.options.startMarker = r.start;
        tool.options.fromBeginning = r.fromBeginning;
        tool.options.fromBodyStart = r.fromBodyStart;
        const BatchResult res = Run({f});
        EXPECT_EQ(res.outcome, r.runs ? BatchOutcome::Finished : BatchOutcome::NothingToDo);
        EXPECT_EQ(res.message, r.runs ? "" : "Type something to the first field");
    }
    // The options left by the last row are able to run, so this message comes from the empty list
    // and not from the check of the start.
    EXPECT_EQ(Run({}).message, "No files found");
}

TEST_F(CleanBatch, RewritesInPlaceKeepingLineBreaksAndLeavesTheRestAlone) {
    tool.options.pass = CleanPass::Advanced;
    tool.options.doubleSpaces = tool.options.trimEndOfFile = true;
    const std::string lf = Make("lf.txt", "a  b\nc\n\n\n");
    // This file has no line break at its end, unlike lf.txt, which has too many.
    const std::string crlf = Make("crlf.txt", "a  b\r\nc");
    const std::string ro = Make("ro.txt", "r  o\n");
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The double space in it would show if the file were processed after all.
    const std::string bin = Make("bin.dat", std::string("x  y\0z", 6));
    const std::string gone = (dir / "gone.txt").string();
    chmod(ro.c_str(), 0444);
    struct Seen : BatchEvents {
        void FileStarted(const std::string& p) override { started.push_back(p); }
        void Progress(int p) override { percents.push_back(p); }
        std::vector<std::string> started;
        std::vector<int> percents;
    } events;
    // The files that cannot be changed stand between the two that can, so the last one proves that
    // the batch goes on past them.
    std::vector<std::string> files{lf, ro, gone, bin, crlf};
    RunControl run;
    EXPECT_EQ(RunBatch(tool, files, run, events, texts).outcome, BatchOutcome::Finished);
    // Trimming takes away all the final breaks, and the written file ends in exactly one, of the
    // kind it used before. The CR LF file thus gains a final break that it did not have.
    EXPECT_EQ(ReadBytes(lf), "a b\nc\n");
    EXPECT_EQ(ReadBytes(crlf), "a b\r\nc\r\n");
    EXPECT_EQ(ReadBytes(ro), "r  o\n");
    EXPECT_EQ(ReadBytes(bin), std::string("x  y\0z", 6));
    EXPECT_EQ(events.started, files) << "every file, missing ones too, gets its status line";
    // Five files make 20 percent each, and those left alone count as much as those rewritten.
    EXPECT_EQ(events.percents, (std::vector<int>{20, 40, 60, 80, 100}));
    // A second run leaves the files as they are.
    std::vector<std::string> again{lf, crlf};
    Run(again);
    EXPECT_EQ(ReadBytes(lf), "a b\nc\n");
    EXPECT_EQ(ReadBytes(crlf), "a b\r\nc\r\n");
}

TEST_F(CleanBatch, DryRunWritesNothingAndNamesTheFiles) {
    // With no end marker and Inclusive on, the range is the "a" itself, so a real run turns "xay"
    // into "xy".
    tool.options.startMarker = "a";
    tool.options.inclusive = true;
    const std::string f = Make("a.txt", "xay\n");
    std::vector<std::string> files{f};
    RunControl run;
    struct Lines : BatchEvents {
        void Output(const std::string& l) override { lines.push_back(l); }
        std::vector<std::string> lines;
    } events;
    // The last argument asks for the dry run. The single line of output is the path of the file
    // that would change, and the bytes on disk stay the same.
    EXPECT_EQ(RunBatch(tool, files, run, events, texts, true).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(f), "xay\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{f}));
    // The same options in a real run do change the file, which shows that the dry run had
    // something to hold back.
    Run({f});
    EXPECT_EQ(ReadBytes(f), "xy\n");
}

}  // namespace
}  // namespace qv
