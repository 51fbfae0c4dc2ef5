// HTML colour manager: colour texts, the body tag made from the options, picture paths
// relative to pages, the rewrite of body start tags, and the batch over real files.
#include "tools/html/htmlcolor.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/RandomText.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// ---- Colour texts ----

TEST(HtmlColorText, OnlySixHexadecimalDigitsSetAColour) {
    // Length and digits both count: "#FF0000" has seven characters, "0x0000" has six but x is no
    // digit, and the last row ends in a byte outside ASCII.
    const struct {
        const char* text;
        bool set;
    } rows[] = {
        {"FF0000", true},  {"ff0000", true},  {"aB09cD", true},     {"#FF0000", false},
        {"FF00", false},   {"GG0000", false}, {"FF00000", false},   {"", false},
        {"FF 000", false}, {"0x0000", false}, {"FF000\xC3", false},
    };
    // Both functions must agree on what a set colour is, as BodyTag asks the first and a caller
    // wanting the value the second.
    for (const auto& r : rows) {
        EXPECT_EQ(IsColorText(r.text), r.set) << r.text;
        EXPECT_EQ(ColorValue(r.text).has_value(), r.set) << r.text;
    }
}

TEST(HtmlColorText, ValuesAndTextsBothWays) {
    // The row with 10, 11 and 12 shows that small values keep their leading zero: 10 is 0 * 16 +
    // 10, written "0A".
    const struct {
        Rgb color;
        const char* text;
    } rows[] = {
        {{255, 0, 0}, "FF0000"},     {{0, 0, 255}, "0000FF"},        {{10, 11, 12}, "0A0B0C"},
        {{255, 255, 255}, "FFFFFF"}, {{0x12, 0xAB, 0x9F}, "12AB9F"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ColorText(r.color), r.text);
        EXPECT_EQ(ColorValue(r.text), r.color) << r.text;
        // Reading takes either letter case, though ColorText writes capitals.
        EXPECT_EQ(ColorValue(LowerCase(r.text)), r.color) << r.text;
    }
}

// ---- The new body tag ----

struct TagCase {
    const char* name;
    HtmlColorOptions options;
    std::string tag;
};

// GoogleTest calls this to print a failing case by its name instead of its bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds options with one member changed and the others empty. It takes a plain function pointer,
// so the lambdas passed in must not capture anything.
HtmlColorOptions With(void (*change)(HtmlColorOptions&)) {
    HtmlColorOptions o;
    change(o);
    return o;
}

// Lists in braces follow the member order of the options: background, text, link, visited link,
// active link, picture. The tag puts the picture first all the same. A colour text that is not
// set, such as "FF00" or one with its own "#", drops the whole attribute, and digits keep the
// letter case they were typed in.
const TagCase kTagCases[] = {
    {"BackgroundColourOnly", With([](HtmlColorOptions& o) { o.bgColor = "FF0000"; }),
     "<body bgcolor=\"#FF0000\">"},
    {"EveryAttributeInOrder",
     {"010203", "040506", "070809", "0A0B0C", "0D0E0F", "/site/img/bg.jpg"},
     "<body background=\"../img/bg.jpg\" bgcolor=\"#010203\" text=\"#040506\" "
     "link=\"#070809\" vlink=\"#0A0B0C\" alink=\"#0D0E0F\">"},
    {"LetterCaseAsTyped", With([](HtmlColorOptions& o) { o.textColor = "ff00aa"; }),
     "<body text=\"#ff00aa\">"},
    {"ColoursNotSetAreLeftOut",
     {"#FF0000", "FF00", "GG0000", "", "00ff00", ""},
     "<body alink=\"#00ff00\">"},
    {"AllEmpty", {}, "<body>"},
    {"PictureOnly", With([](HtmlColorOptions& o) { o.picture = "/site/news/bg.jpg"; }),
     "<body background=\"bg.jpg\">"},
};

class HtmlColorTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(HtmlColorTag, HoldsTheSetAttributes) {
    // One page serves all the cases, so the expected picture paths are relative to /site/news.
    EXPECT_EQ(BodyTag(GetParam().options, "/site/news/index.htm"), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlColorTag, ::testing::ValuesIn(kTagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Picture paths ----

struct PictureCase {
    const char* name;
    const char* page;
    const char* picture;
    const char* path;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

// The root counts as a folder. In DeeperPage the page lies in /, site, a, b, c and the picture in
// /, site, img: two are shared, the page's other three give "../../../" and the picture's one
// gives "img/". Names are compared whole, so new and news share nothing, and dots are resolved
// before the comparison.
const PictureCase kPictureCases[] = {
    {"SameFolder", "/site/news/index.htm", "/site/news/bg.jpg", "bg.jpg"},
    {"Subfolder", "/site/news/index.htm", "/site/news/img/bg.jpg", "img/bg.jpg"},
    {"SiblingFolder", "/site/news/index.htm", "/site/img/bg.jpg", "../img/bg.jpg"},
    {"DeeperPage", "/site/a/b/c/index.htm", "/site/img/bg.jpg", "../../../img/bg.jpg"},
    {"OnlyTheRootShared", "/home/u/index.htm", "/srv/pics/bg.jpg", "../../srv/pics/bg.jpg"},
    {"PageInTheRoot", "/index.htm", "/img/bg.jpg", "img/bg.jpg"},
    {"PictureAbove", "/site/news/index.htm", "/bg.jpg", "../../bg.jpg"},
    {"FoldersDifferingInCaseAreTwo", "/site/News/index.htm", "/site/news/bg.jpg", "../news/bg.jpg"},
    {"NameThatStartsLikeAnotherIsNotShared", "/site/new/index.htm", "/site/news/bg.jpg",
     "../news/bg.jpg"},
    {"DotsInThePathsResolved", "/site/./news/index.htm", "/site/news/../img/bg.jpg",
     "../img/bg.jpg"},
};

class HtmlColorPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(HtmlColorPicture, IsRelativeToThePage) {
    // The function takes the picture first, while the rows hold the page first.
    EXPECT_EQ(RelativePicturePath(GetParam().picture, GetParam().page), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlColorPicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlColorPictureRelative, PathsAreTakenFromTheWorkingFolder) {
    // One side is absolute and the other relative in both checks, so they agree only if relative
    // paths are resolved against this folder.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(RelativePicturePath("img/bg.jpg", here + "/index.htm"), "img/bg.jpg");
    EXPECT_EQ(RelativePicturePath(here + "/bg.jpg", "sub/index.htm"), "../bg.jpg");
}

// ---- Rewriting body tags ----

struct RewriteCase {
    const char* name;
    std::string page;
    std::string expected;
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::string_view kRed = "<body bgcolor=\"#FF0000\">";

// A quote opens a value only right after "=", blanks aside. In class=a"b>t the value has begun
// with a, so the first ">" ends the tag. In title="x<body>y the quote never closes: the first tag
// has no end and stays, but the scan for the second starts outside quotes and finds its ">".
const RewriteCase kRewriteCases[] = {
    {"OldAttributesGo", "<html><body onload=\"go()\" text=\"#000000\">x</body></html>\r\n",
     "<html><body bgcolor=\"#FF0000\">x</body></html>\r\n"},
    {"CapitalBodyRewrittenInLowerCase", "<BODY>x</BODY>\r\n",
     "<body bgcolor=\"#FF0000\">x</BODY>\r\n"},
    {"TwoBodyTagsBothRewritten", "<body a=1>x<Body b=2>y\r\n",
     "<body bgcolor=\"#FF0000\">x<body bgcolor=\"#FF0000\">y\r\n"},
    {"GreaterThanInsideDoubleQuotes", "<body onload=\"if (a > b) go()\" class=x>t\r\n",
     "<body bgcolor=\"#FF0000\">t\r\n"},
    {"GreaterThanInsideSingleQuotes", "<body onload='a>b' title = 'x>y'>t\r\n",
     "<body bgcolor=\"#FF0000\">t\r\n"},
    {"QuotesOfTheOtherKindInsideAValue", "<body title=\"it's > 'x\">t\r\n",
     "<body bgcolor=\"#FF0000\">t\r\n"},
    {"QuoteInsideAnUnquotedValueOpensNothing", "<body class=a\"b>t\">\r\n",
     "<body bgcolor=\"#FF0000\">t\">\r\n"},
    {"TagOverSeveralLines", "<body\r\n  bgcolor=\"#FFFFFF\"\r\n>t\r\n",
     "<body bgcolor=\"#FF0000\">t\r\n"},
    {"BodyTagInsideAValueGoesWithItsTag", "<body onload=\"w('<body>')\">t\r\n",
     "<body bgcolor=\"#FF0000\">t\r\n"},
    {"TagWithoutEndStays", "<p>x<body class=y\r\n", "<p>x<body class=y\r\n"},
    {"TagWhoseValueNeverClosesStays", "<body title=\"x>t\r\n", "<body title=\"x>t\r\n"},
    {"UnendedTagBeforeAnotherBodyTag", "<body title=\"x<body>y\r\n",
     "<body title=\"x<body bgcolor=\"#FF0000\">y\r\n"},
    {"UnendedTagsAmongEndedOnes", "<body title=\"a<body class=b><body onload='c>\r\n",
     "<body title=\"a<body bgcolor=\"#FF0000\"><body onload='c>\r\n"},
    {"EndTagsStay", "</body></BODY>\r\n", "</body></BODY>\r\n"},
    {"NoBodyTag", "<html><p>x</p></html>\r\n", "<html><p>x</p></html>\r\n"},
    {"EmptyPage", "", ""},
};

class HtmlColorRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(HtmlColorRewrite, ReplacesEveryBodyStartTag) {
    CodePageScope scope(CodePage::Utf8);
    // No stop is requested; passing a run control takes the rewrite through its tick calls, which
    // the random test below leaves out.
    RunControl run;
    EXPECT_EQ(RewriteBodyTags(GetParam().page, kRed, &run), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlColorRewrite, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rewrite read straight: every position visited, each tag replaced in place. The
// rewrite, which copies the page once, must agree.
std::string ReferenceRewrite(std::string s, std::string_view tag) {
    // The size is read again each round because a replacement changes it. After one, the walk goes
    // on inside the new tag, so the tag given must not hold a second "<body".
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!SameTextAt(s, i, "<body"))
            continue;
        const std::size_t end = TagEnd(s, i + 5);
        if (end != std::string::npos)
            s.replace(i, end + 1 - i, tag);
    }
    return s;
}

TEST(HtmlColorRewriteModel, AgreesWithAStraightReadingOnRandomPages) {
    CodePageScope scope(CodePage::Utf8);
    // Quotes, "=" and pieces that open a value are frequent, so many tags stay without an end and
    // the rewrite has to switch to its single backward walk.
    const char* pieces[] = {"<body", "<BODY", ">",    "\"",      "'", "=",      " ", "a",
                            "<",     "x=\"",  "\r\n", "</body>", "é", "<Body>", "='"};
    // The fixed seed gives the same random sequence on each run.
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        const std::string page = test::RandomText(random, pieces);
        ASSERT_EQ(RewriteBodyTags(page, kRed), ReferenceRewrite(page, kRed)) << "page: " << page;
        // The ends found in one walk are those of a scan from each position.
        std::vector<std::size_t> from(page.size() + 1);
        // Covers each position from 0 to the page's size, in the increasing order TagEnds
        // requires. At the size itself nothing is left to scan, so no end is found.
        std::iota(from.begin(), from.end(), std::size_t{0});
        const std::vector<std::size_t> ends = TagEnds(page, from);
        for (std::size_t i = 0; i < from.size(); ++i)
            ASSERT_EQ(ends[i], TagEnd(page, i)) << "from " << i << " of " << page;
    }
}

// ---- The batch on real files ----

class HtmlColorBatch : public test::ToolBatchTest<HtmlColor> {};

TEST_F(HtmlColorBatch, EachPageGetsThePictureRelativeToItsOwnFolder) {
    const auto top = Make("index.htm", "<body bgcolor=\"white\">\n");
    const auto deeper = Make("news/today.html", "<BODY>\r\n");
    // The picture is not created: its path is worked out from the names alone.
    tool.options.picture = (dir / "img" / "bg.png").string();
    tool.options.bgColor = "ffffff";
    // notes.txt holds a body tag too, but its extension is outside the HTML set, so it must come
    // back unchanged.
    EXPECT_EQ(Run({top, deeper, Make("notes.txt", "<body>\n")}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(top), "<body background=\"img/bg.png\" bgcolor=\"#ffffff\">\n");
    EXPECT_EQ(ReadBytes(deeper), "<body background=\"../img/bg.png\" bgcolor=\"#ffffff\">\r\n");
    EXPECT_EQ(ReadBytes(dir / "notes.txt"), "<body>\n");
}

TEST_F(HtmlColorBatch, PageWithoutBodyIsWrittenBackWhole) {
    const auto ending = Make("a.htm", "<p>x</p>\n");
    const auto open = Make("b.htm", "<p>x</p>");
    EXPECT_EQ(Run({ending, open}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(ending), "<p>x</p>\n");
    // A page is saved even when no tag was replaced, and saving adds the final line break it
    // lacked.
    EXPECT_EQ(ReadBytes(open), "<p>x</p>\n");
}

TEST_F(HtmlColorBatch, ReadOnlyAndBinaryPagesAreLeftAloneMissingOnesPassedOver) {
    const auto readOnly = Make("ro.htm", "<body>\n");
    ::chmod(readOnly.c_str(), 0444);
    // The length keeps the zero byte, at which a string built from the literal alone would end: 6
    // + 1 + 1 = 8.
    const std::string binaryBytes("<body>\0\n", 8);
    const auto binary = Make("bin.htm", binaryBytes);
    const auto missing = (dir / "gone.htm").string();
    tool.options.bgColor = "FF0000";
    EXPECT_EQ(Run({readOnly, missing, binary}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(readOnly), "<body>\n");
    EXPECT_EQ(ReadBytes(binary), binaryBytes);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The read-only and the binary page are started and then left alone, while the missing one is
    // passed over before it starts. None of them turns the outcome into an error.
    EXPECT_EQ(events.started, (std::vector<std::string>{readOnly, binary}));
}

TEST_F(HtmlColorBatch, DryRunNamesThePageAndWritesNothing) {
    const auto page = Make("a.htm", "<body>\n");
    tool.options.bgColor = "FF0000";
    // The second argument asks for a dry run: the page is reported as if written, but its bytes
    // stay.
    EXPECT_EQ(Run({page}, true).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), "<body>\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{page}));
}

TEST(HtmlColorOptionsTest, TableMapsKeysMembersAndFlags) {
    using O = HtmlColorOptions;
    // The picture has no settings key, hence the null pointer and no line for it in the expected
    // text. The keys are what settings files hold, so a renamed key would no longer find its
    // stored value.
    test::ExpectOptionTable<O>(
        O::Table(), "[HTMLColor]\nbgcolor=\nfontcolor=\nlinkcolor=\nvlinkcolor=\nalinkbgcolor=\n",
        {
            {"bgcolor", &O::bgColor, "--bgcolor"},
            {"fontcolor", &O::textColor, "--text-color"},
            {"linkcolor", &O::linkColor, "--link-color"},
            {"vlinkcolor", &O::vlinkColor, "--vlink-color"},
            {"alinkbgcolor", &O::alinkColor, "--alink-color"},
            {nullptr, &O::picture, "--background"},
        });
}

}  // namespace
}  // namespace qv
