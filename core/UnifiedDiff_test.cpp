// UnifiedDiff against GNU diff itself: each case's two files are written out and
// `diff -u --label … --label …` says what the diff must be, byte for byte. A table of the cases
// that matter (line breaks, empty files, where changes go and how hunks merge), then random
// files of few distinct lines, where diff's choices among equal pairings show, and two large
// ones: a page with scattered edits and a shuffle costly enough for diff to give up on optimal.
#include "core/UnifiedDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <random>
#include <string>

#include "tests/support/TempDir.h"

namespace qv {
namespace {

// What `diff -u` writes for the two texts, labelled as given.
std::string DiffProgram(const std::string& a, const std::string& b, const char* labelA = "a/page",
                        const char* labelB = "b/page") {
    const test::TempDir dir;
    test::WriteBytes(dir / "old", a);
    test::WriteBytes(dir / "new", b);
    const std::string command = std::string("diff -u --label '") + labelA + "' --label '" + labelB +
                                "' '" + (dir / "old").string() + "' '" + (dir / "new").string() +
                                "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "cannot run diff";
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // 0: the same, 1: different; anything else is diff's trouble.
    if (status != 0 && status != 256)
        return "diff failed: " + out;
    return out;
}

struct DiffCase {
    const char* name;
    std::string oldText, newText;
};

void PrintTo(const DiffCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Numbered(int from, int to, const char* lineBreak = "\n") {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + lineBreak;
    return text;
}

std::string Repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

class UnifiedDiffTable : public ::testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiffTable, WritesWhatDiffWrites) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(UnifiedDiff(c.oldText, c.newText, "a/page", "b/page"),
              DiffProgram(c.oldText, c.newText));
}

const std::string kPage =
    "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />\r\n"
    "<title>Caf\xE9</title>\r\n"
    "</head>\r\n"
    "<body>\r\n"
    "<p>One</p>\r\n"
    "<p>Two</p>\r\n"
    "<br />\r\n"
    "<p>Three</p>\r\n"
    "</body>\r\n"
    "</html>\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnifiedDiffTable,
    ::testing::Values(
        DiffCase{"Equal", "a\nb\n", "a\nb\n"},
        DiffCase{"OneLineChanged", Numbered(1, 10), Replaced(Numbered(1, 10), "line 5", "five")},
        DiffCase{"ChangeAtStart", Numbered(1, 10), Replaced(Numbered(1, 10), "line 1\n", "")},
        DiffCase{"ChangeAtEnd", Numbered(1, 10), Numbered(1, 10) + "line 11\n"},
        DiffCase{"AllLinesChanged", Numbered(1, 5), Numbered(6, 12)},
        DiffCase{"EmptyOld", "", "new\nlines\n"}, DiffCase{"EmptyNew", "old\nlines\n", ""},
        DiffCase{"EmptyOldNoBreak", "", "only"},
        DiffCase{"LastLineLosesItsBreak", "a\nb\n", "a\nb"},
        DiffCase{"LastLineGetsItsBreak", "a\nb", "a\nb\n"},
        DiffCase{"NeitherEndsWithABreak", "a\nb\nc", "a\nB\nc"},
        DiffCase{"UnchangedLastLineWithoutBreakInContext", Numbered(1, 4) + "end",
                 Replaced(Numbered(1, 4), "line 3", "three") + "end"},
        DiffCase{"CrLfLines", Numbered(1, 8, "\r\n"),
                 Replaced(Numbered(1, 8, "\r\n"), "line 4", "four")},
        DiffCase{"CrLfBecomesLf", Numbered(1, 3, "\r\n"), Numbered(1, 3)},
        DiffCase{"MixedBreaksOneLineChanged", "a\r\nb\nc\rd\r\ne\n", "a\r\nb\nc\rD\r\ne\n"},
        DiffCase{"LoneCrIsNoBreak", "a\rb\rc\r", "a\rB\rc\r"},
        DiffCase{"HunksSixLinesApartMerge", Numbered(1, 20),
                 Replaced(Replaced(Numbered(1, 20), "line 3\n", "three\n"), "line 10\n", "ten\n")},
        DiffCase{
            "HunksSevenLinesApartStayApart", Numbered(1, 20),
            Replaced(Replaced(Numbered(1, 20), "line 3\n", "three\n"), "line 11\n", "eleven\n")},
        DiffCase{"DeletionInARunOfEqualLinesSlidesOnlySoFar", "x\nb\n" + Repeated("a\n", 20),
                 "y\nb\n" + Repeated("a\n", 18)},
        DiffCase{"DeletedLineSlidesDownThroughEqualLines", "x\nb\na\na\na\na\na\na\na\na\na\na\n",
                 "y\nb\na\na\na\na\na\na\na\na\na\n"},
        // Far from both ends, where the identical start and end are set aside.
        DiffCase{"InsertionInARunOfEqualLinesFarIn",
                 Numbered(1, 30) + Repeated("a\n", 6) + Numbered(40, 70),
                 Numbered(1, 30) + Repeated("a\n", 7) + Numbered(40, 70)},
        DiffCase{"TwoLinesChangedFarIn", Numbered(1, 60),
                 Replaced(Replaced(Numbered(1, 60), "line 30\n", "x\n"), "line 31\n", "line 30\n")},
        DiffCase{"InsertionMergesWithTheChangeBefore", "p\nq\nr\nx\nx\ns\n",
                 "p\nQ\nr\nx\nx\nx\ns\n"},
        DiffCase{
            "PageHeadRewritten", kPage,
            Replaced(Replaced(kPage, "<title>Caf\xE9</title>",
                              "<title>Caf\xE9</title>\r\n<meta name=\"author\" content=\"me\" />"),
                     "<br />", "<br/>")},
        DiffCase{"PageBodyColoured", kPage,
                 Replaced(kPage, "<body>", "<body bgcolor=\"#FFFFFF\" text=\"#000000\">")}));

TEST(UnifiedDiff, BinaryFilesAreOnlyNamed) {
    const std::string a("a\0b\n", 4), b("a\0c\n", 4);
    EXPECT_EQ(UnifiedDiff(a, b, "one", "two"), DiffProgram(a, b, "one", "two"));
    EXPECT_EQ(UnifiedDiff(a, b, "one", "two"), "Binary files one and two differ\n");
}

TEST(UnifiedDiff, LabelsAreWrittenAsGiven) {
    EXPECT_EQ(UnifiedDiff("", "x\n", "/dev/null", "dir/new page.htm"),
              DiffProgram("", "x\n", "/dev/null", "dir/new page.htm"));
}

// Few distinct lines, so that many pairings are equally short and diff's own choice shows;
// some lines are frequent enough to be set aside among lines that cannot pair.
std::string RandomLines(std::mt19937& random, int count, int distinct) {
    static const char* const kLines[] = {"a\n",    "b\n", "c\n", "\n",  "d\r\n",
                                         "</p>\n", "e\n", "f\n", "g\n", "h\n"};
    std::string text;
    for (int i = 0; i < count; ++i)
        text += kLines[random() % static_cast<unsigned>(distinct)];
    if (!text.empty() && random() % 4 == 0)
        text.pop_back();  // the last line without its break
    return text;
}

// An edited copy: lines dropped, replaced and inserted here and there.
std::string Edited(std::mt19937& random, const std::string& text, int distinct, int percent) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const unsigned roll = random() % 100;
        if (roll < static_cast<unsigned>(percent) / 3) {
            // dropped
        } else if (roll < static_cast<unsigned>(percent) * 2 / 3) {
            out += RandomLines(random, 1 + static_cast<int>(random() % 3), distinct);
            if (!out.empty() && out.back() != '\n')
                out += '\n';
        } else if (roll < static_cast<unsigned>(percent)) {
            out += text.substr(start, end - start);
            out += "new " + std::to_string(random() % 7) + "\n";
        } else {
            out += text.substr(start, end - start);
        }
        start = end;
    }
    return out;
}

TEST(UnifiedDiff, RandomFilesOfFewDistinctLines) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        const int distinct = 2 + static_cast<int>(random() % 9);
        const std::string a = RandomLines(random, static_cast<int>(random() % 40), distinct);
        const std::string b = random() % 2
                                  ? RandomLines(random, static_cast<int>(random() % 40), distinct)
                                  : Edited(random, a, distinct, 30);
        const std::string expected = DiffProgram(a, b);
        ASSERT_EQ(UnifiedDiff(a, b, "a/page", "b/page"), expected) << "round " << round;
    }
}

TEST(UnifiedDiff, LongFilesWithScatteredEdits) {
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        const std::string a = RandomLines(random, 3000, 6 + round % 4);
        const std::string b = Edited(random, a, 10, 2 + round * 3);
        ASSERT_EQ(UnifiedDiff(a, b, "a/page", "b/page"), DiffProgram(a, b)) << "round " << round;
    }
}

TEST(UnifiedDiff, CostlyShuffleSplitsWhereDiffGivesUp) {
    // Every line pairs with exactly one line of the other file, in another order: no line is
    // set aside, and an optimal pairing would cost far more than diff is willing to search.
    std::vector<int> order(12000);
    std::iota(order.begin(), order.end(), 0);
    std::string a;
    for (const int i : order)
        a += "row " + std::to_string(i) + "\n";
    std::mt19937 random(11);
    std::shuffle(order.begin(), order.end(), random);
    std::string b;
    for (const int i : order)
        b += "row " + std::to_string(i) + "\n";
    ASSERT_EQ(UnifiedDiff(a, b, "a/page", "b/page"), DiffProgram(a, b));
}

}  // namespace
}  // namespace qv
