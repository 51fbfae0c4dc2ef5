// HTML to text: the converter on page fragments (tags, entities, blanks, pre text, links),
// the link address, and the batch on real files (new files, in place, skips, stop).
#include "tools/html/html2text.h"

#include <sys/stat.h>

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The text an <hr> tag leaves: 73 hyphens with a CR LF on both sides. The BlockEnds case and the
// reference converter below share it.
const std::string kRule = "\r\n" + std::string(73, '-') + "\r\n";

struct ConvertCase {
    const char* name;
    std::string page;  // as LoadFileText gives it: CR LF breaks, ending in CR LF
    bool links;
    std::string text;
};

// GoogleTest uses this to print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const ConvertCase& c) {
    return os << c.name;
}

class Html2TextConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(Html2TextConvert, GivesTheText) {
    const ConvertCase& c = GetParam();
    // The expected é and — are UTF-8 bytes, so the numeric entity cases need this code page.
    CodePageScope scope(CodePage::Utf8);
    const auto text = HtmlToText(c.page, c.links);
    // An empty optional means a stopped conversion and must not be read below; an empty page gives
    // an optional that holds "".
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
}

// Blanks in the expected texts are exact. In HeadingThenParagraph </h1> writes one break, the
// page's own CR LF after it shrinks to one blank, and <p> writes two breaks, hence "Head\r\n
// \r\n\r\nOne". In LinkAddressReplacesTheLink the page's blank stands beside the one written
// around the brackets, since written text is not shrunk again. The names become part of the test
// names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(
    Pages, Html2TextConvert,
    ::testing::Values(
        ConvertCase{"CapitalBodyWithAttributesDropsTheTitle",
                    "<html><head><title>Title</title></head>\r\n<BODY bgcolor=\"white\">x</BODY>"
                    "</html>\r\n",
                    true, "x"},
        ConvertCase{"PageWithoutBodyKeepsTheTitle", "<title>Hello</title>\r\n", true, "Hello "},
        ConvertCase{"EmptyPage", "", true, ""},
        ConvertCase{"HeadingThenParagraph",
                    "<body><h1>Head</h1>\r\n<p>One  two\r\nthree</body>\r\n", true,
                    "Head\r\n \r\n\r\nOne two three"},
        ConvertCase{"ParagraphEndThenStartIsOneBreak", "<body><p>a</p><p>b</p></body>\r\n", true,
                    "\r\n\r\na\r\n\r\nb\r\n\r\n"},
        ConvertCase{"ParagraphStartWithoutEnd", "<body>a<p>b<P class=x>c</body>\r\n", true,
                    "a\r\n\r\nb\r\n\r\nc"},
        ConvertCase{"ListItems", "<body><ul><li>one</li><li>two</li></ul></body>\r\n", true,
                    "\r\n-- one\r\n-- two\r\n"},
        ConvertCase{"TagsWithAttributesWriteNothing",
                    "<body>a<li class=x>b<br/>c<BR>d<Td>e</TD>f</body>\r\n", true,
                    "abc\r\nde\r\nf"},
        ConvertCase{"BlockEnds", "<body>a</div>b</H3>c<center>d</h6>e<hr size=\"2\">f</body>\r\n",
                    true, "a\r\nb\r\nc\r\nd\r\ne" + kRule + "f"},
        ConvertCase{"LinkAddressReplacesTheLink",
                    "<body>see <a href=\"http://x.org/\">the link</a> now</body>\r\n", true,
                    "see  [http://x.org/]  now"},
        ConvertCase{"LinkWithoutAddressOption",
                    "<body>see <a href=\"http://x.org/\">the link</a> now</body>\r\n", false,
                    "see the link now"},
        ConvertCase{"AnchorWithoutAddressIsDropped", "<body>a<A NAME=\"top\">text</A>b</body>\r\n",
                    true, "ab"},
        ConvertCase{"LinkOnItsOwnLines", "<body><a\r\nhref=\"x.htm\"\r\n>x</a></body>\r\n", true,
                    " [x.htm] "},
        ConvertCase{"TagsBeginningWithAAreNotLinks",
                    "<body><address>me</address>, <abbr>NATO</abbr>, <area href=\"m\">"
                    "</a>.</body>\r\n",
                    true, "me, NATO, ."},
        ConvertCase{"LinkWithoutEndIsAnotherTag", "<body><a href=x>t</body>\r\n", true, "t"},
        ConvertCase{"ScriptsAndFormsAreDropped",
                    "<body>a<script>if (x<2) y();</script>b<FORM action=go><input></form>c"
                    "</body>\r\n",
                    true, "abc"},
        ConvertCase{"FormInsidePreKeepsItsText", "<body><pre><form>x</form></pre></body>\r\n", true,
                    "\r\n\r\nx"},
        ConvertCase{"PreTextKeepsBlanksAndBreaks",
                    "<body><pre>a  b\r\n  c</pre>x  \r\n y</body>\r\n", true,
                    "\r\n\r\na  b\r\n  cx y"},
        ConvertCase{"NoBodyEndEndsInOneBlank", "<body>x</p>\r\n", true, "x\r\n\r\n "},
        ConvertCase{"NothingAfterBodyEnd", "<body>x</body>tail\r\n", true, "x"},
        ConvertCase{"UnclosedAngleIsText", "<body>a < b <p c\r\n", true, "a < b <p c "},
        ConvertCase{"SingleBlankAndTabStay", "<body>a b\tc</body>\r\n", true, "a b\tc"},
        ConvertCase{"NamedEntities",
                    "<body>&QUOT;q&quot;&nbsp;&laquo;&raquo;&lt;&gt;&copy;&mdash;!</body>\r\n",
                    true, "\"q\" \"\"<>(c) - !"},
        ConvertCase{"AmpersandEntityStays", "<body>A &amp; B & C</body>\r\n", true,
                    "A &amp; B & C"},
        ConvertCase{"NumericEntitiesInUtf8", "<body>&#233;&#8212;&#x41;&#X2014;&#65;</body>\r\n",
                    true, "é—A—A"},
        ConvertCase{"NumericEntitiesCopiedAsText",
                    "<body>&#12345;&#0;&#;&#x;&#12a;&#-1;&#1</body>\r\n", true,
                    "&#12345;&#0;&#;&#x;&#12a;&#-1;&#1"}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return info.param.name; });

// The number is a code point, not a byte of the code page: 8212 and 0x2014 are the same dash and
// give byte 0x97, while 150 has no Windows-1252 character and gives "?", like 1234.
TEST(Html2Text, NumericEntitiesInWindows1252) {
    CodePageScope scope(CodePage::Cp1252);
    const auto text = HtmlToText("<body>&#233;&#8212;&#x2014;&#1234;&#150;</body>\r\n", true);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "\xE9\x97\x97??");
}

TEST(Html2Text, LinkAddress) {
    // Double quotes are taken off the address, single quotes stay in it. Blanks around the "=" or
    // a tag without its ">" give an empty address.
    const struct {
        const char* stretch;
        const char* address;
    } rows[] = {
        {"<a href=\"x.htm\">text", "x.htm"},
        {"<a href=x.htm>text", "x.htm"},
        {"<a HREF=\"http://h/?a=1&b=2\" target=_top>text", "http://h/?a=1&b=2"},
        {"<a href='x.htm'>text", "'x.htm'"},
        {"<a href = \"x.htm\">text", ""},
        {"<a href=\"\">text", ""},
        {"<a name=\"top\">text", ""},
        {"<a href=x.htm", ""},
        {"<a\r\nhref=\"x.htm\"\r\nclass=y>", "x.htm"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(LinkAddress(r.stretch), r.address) << r.stretch;
}

TEST(Html2Text, StopAbandonsTheConversion) {
    RunControl run;
    run.requestStop();
    std::string page = "<body>";
    for (int i = 0; i < 200; ++i)
        page += "<p>word&lt;";
    page += "</body>\r\n";
    // A stop gives no text at all, not the part done so far. The same page converts without a run
    // control, so the stop caused the empty result and not the page.
    EXPECT_FALSE(HtmlToText(page, true, &run).has_value());
    EXPECT_TRUE(HtmlToText(page, true).has_value());
}

// A front end whose event pump delivers a Stop press.
class StopOnPump : public RunControl {
  protected:
    // The request comes when the base class calls the pump, so the stop arrives from within the
    // run instead of before it.
    void pump() override { requestStop(); }
};

// The Run overload declared here would hide those of the base fixture, so the using line keeps
// them callable.
class Html2TextBatch : public test::ToolBatchTest<Html2TextTool> {
  protected:
    using ToolBatchTest::Run;
    // A run whose stop the test controls.
    BatchResult Run(std::vector<std::string> selected, RunControl& run) {
        return RunBatch(tool, selected, run, events, texts);
    }
};

TEST_F(Html2TextBatch, NewFileBesideThePageInTheSourcesLineBreaks) {
    // The options stay at their defaults, which write a new file. <br> gives CR LF in the
    // converter's text, but the page breaks its lines with LF, so the saved file has LF. The break
    // after b comes from saving, as the text ends at </body>.
    const auto page = Make("page.htm", "<body>a<br>b</body>\n");
    const auto result = Run({page, Make("notes.txt", "x\n")});
    EXPECT_EQ(result.outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(dir / "page.txt"), "a\nb\n");
    EXPECT_EQ(ReadBytes(page), "<body>a<br>b</body>\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{(dir / "page.txt").string()}));
}

TEST_F(Html2TextBatch, InPlaceTheTextTakesTheNewExtension) {
    tool.options.newFiles = false;
    const auto page = Make("page.HTML", "<body>a</body>\r\n");
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(ReadBytes(dir / "page.txt"), "a\r\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{(dir / "page.txt").string()}));
}

TEST_F(Html2TextBatch, InPlaceNeverReplacesAnExistingText) {
    tool.options.newFiles = false;
    const auto page = Make("page.htm", "<body>new</body>\n");
    // With page.txt taken, only the renaming is given up: the page is still converted, keeps its
    // own name, and that name is reported.
    Make("page.txt", "old\n");
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(dir / "page.txt"), "old\n");
    EXPECT_EQ(ReadBytes(page), "new\n");
    EXPECT_EQ(events.lines, (std::vector<std::string>{page}));
}

TEST_F(Html2TextBatch, ReadOnlyPagesAreConvertedOnlyToNewFiles) {
    const auto page = Make("page.htm", "<body>a</body>\n");
    ::chmod(page.c_str(), 0444);
    // In place the page itself would have to change, so a read-only page is left alone without an
    // error. With new files, in the second run, it is only read and its mode does not matter.
    tool.options.newFiles = false;
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), "<body>a</body>\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "page.txt"));
    tool.options.newFiles = true;
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(dir / "page.txt"), "a\n");
}

TEST_F(Html2TextBatch, ReadOnlyTextIsNotOverwritten) {
    const auto page = Make("page.htm", "<body>a</body>\n");
    const auto old = Make("page.txt", "keep\n");
    ::chmod(old.c_str(), 0444);
    // Unlike a read-only page, a read-only target ends the batch with an error that names the
    // target.
    const auto result = Run({page});
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    EXPECT_EQ(result.message, "Cannot create file " + old + ".");
    EXPECT_EQ(ReadBytes(old), "keep\n");
}

TEST_F(Html2TextBatch, PageHoldingAZeroByteIsLeftAlone) {
    tool.options.newFiles = false;
    // The length is given because a string built from the literal alone would end at the zero
    // byte: 6 + 1 + 1 + 1 + 7 + 1 = 17.
    const auto page = Make("page.htm", std::string("<body>a\0b</body>\n", 17));
    EXPECT_EQ(Run({page}).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page).size(), 17u);
    EXPECT_FALSE(std::filesystem::exists(dir / "page.txt"));
}

TEST_F(Html2TextBatch, StopLeavesTheFileInHandUnwritten) {
    const auto first = Make("a.htm", "<body>first</body>\n");
    const auto second = Make("b.htm", "<body>second</body>\n");
    StopOnPump run;
    // The stop comes with the first page in hand, so neither page gets a text and no path is
    // reported.
    EXPECT_EQ(Run({first, second}, run).outcome, BatchOutcome::Stopped);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    EXPECT_TRUE(events.lines.empty());
}

TEST_F(Html2TextBatch, OptionsUseTheirSettingsKeys) {
    IniFile ini(dir / "quorvane.ini");
    // No settings file exists yet, so the defaults stay: both options on.
    tool.LoadOptions(ini);
    EXPECT_TRUE(tool.options.linkAddresses);
    EXPECT_TRUE(tool.options.newFiles);
    tool.options = {false, false};
    tool.SaveOptions(ini);
    EXPECT_EQ(ini.ReadString(kHtml2TextId, "LinkAddr", ""), "0");
    EXPECT_EQ(ini.ReadString(kHtml2TextId, "NewFiles", ""), "0");
    // A new tool and a newly opened file show that the saved values reached the disk and not just
    // the ini object above.
    Html2TextTool other;
    other.LoadOptions(IniFile(dir / "quorvane.ini"));
    EXPECT_FALSE(other.options.linkAddresses);
    EXPECT_FALSE(other.options.newFiles);
}

TEST(Html2TextOptionsTest, TableMapsKeysMembersAndFlags) {
    using O = Html2TextOptions;
    // The expected text holds the defaults in table order. The last two columns are the flags that
    // switch an option on and off; for newFiles the second is --in-place, not a --no- form.
    test::ExpectOptionTable<O>(
        O::Table(), "[html2text]\nLinkAddr=1\nNewFiles=1\n",
        {
            {"LinkAddr", &O::linkAddresses, "--link-addresses", "--no-link-addresses"},
            {"NewFiles", &O::newFiles, "--new-files", "--in-place"},
        });
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The rules read straight, one row after another, every search from scratch: the converter
// (which remembers its searches and tries only the rows a tag's letter allows) must agree.
std::string ReferenceHtmlToText(const std::string& s, bool links) {
    // Each round, the first rule that matches at position a writes its text to o and moves a past
    // what it took; if none matches, one byte is copied. Where two rules match, their order
    // decides.
    const std::size_t L = s.size();
    std::string o;
    if (L == 0)
        return o;
    // Reading starts at the body tag, so a title before it is lost; without a body tag it starts
    // at 0 and the title's text stays.
    std::size_t a = FindText(s, "<body");
    if (a == std::string::npos)
        a = 0;
    // mark tells whether the next <p writes its breaks. </p> clears it and <p sets it again, so
    // a</p><p>b has a single blank line's worth of breaks between a and b. Text in between does
    // not set it.
    bool inPre = false, mark = true;
    const auto at = [&](std::size_t i, const char* x) { return SameTextAt(s, i, x); };
    const auto find = [&](const char* x, std::size_t from) { return FindText(s, x, from); };
    // Leaving out the last byte keeps s[a + 1] in range. Pages end in CR LF, and the CR with its
    // LF becomes one blank: "x</p>\r\n" gives "x\r\n\r\n ".
    while (a + 1 < L) {
        // The pre tags only switch the state here and are dropped further down. <pre> also begins
        // with "<p", so the paragraph rule takes it, which is why pre text starts with two breaks.
        if (s[a] == '<') {
            if (at(a, "<pre>"))
                inPre = true;
            else if (at(a, "</pre>"))
                inPre = false;
            else if (at(a, "</body>"))
                break;
        }
        const auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
        // A page break is two blanks, CR and LF, so it becomes one space. A single space or a tab
        // does not match and is copied.
        if (!inPre && (s[a] == ' ' || s[a] == '\r') && blank(s[a + 1])) {
            o += ' ';
            while (a < L && blank(s[a]))
                ++a;
            continue;
        }
        if (s[a] == '<') {
            // The rows include the ">", so <li class=x> matches none and leaves no text. No row is
            // the beginning of another, so their order is free.
            const char* fixed[][2] = {{"</div>", "\r\n"}, {"</h1>", "\r\n"},   {"</h2>", "\r\n"},
                                      {"</h3>", "\r\n"},  {"</h4>", "\r\n"},   {"</h5>", "\r\n"},
                                      {"</h6>", "\r\n"},  {"<li>", "-- "},     {"<ul>", "\r\n"},
                                      {"</li>", "\r\n"},  {"<center>", "\r\n"}};
            bool acted = false;
            for (const auto& f : fixed) {
                if (at(a, f[0])) {
                    o += f[1];
                    a += std::strlen(f[0]);
                    acted = true;
                    break;
                }
            }
            if (acted)
                continue;
            // Inside pre, or without an end tag, the form's start tag alone is dropped and its
            // contents are read as usual.
            if (!inPre && at(a, "<form") && find("</form>", a + 5) != std::string::npos) {
                a = find("</form>", a + 5) + 7;
                continue;
            }
            if (at(a, "<script") && find("</script>", a + 7) != std::string::npos) {
                a = find("</script>", a + 7) + 9;
                continue;
            }
            // The byte after "<a" is checked so that <abbr>, <address> and <area> are not links.
            // With links off or no </a>, only the tag goes and the link's text stays.
            if (links && at(a, "<a") && a + 2 < L && std::strchr(" \t\r\n>", s[a + 2]) &&
                find("</a>", a + 2) != std::string::npos) {
                const std::size_t end = find("</a>", a + 2);
                const std::string address = LinkAddress(std::string_view(s).substr(a, end - a));
                if (!address.empty())
                    o += " [" + address + "] ";
                // Stops before </a>, which the next round drops as an ordinary tag. The link's
                // text is skipped even when the address is empty.
                a = end;
                continue;
            }
            if (at(a, "</p>")) {
                o += "\r\n\r\n";
                mark = false;
                a += 4;
                continue;
            }
            if (at(a, "<p") && s.find('>', a) != std::string::npos) {
                if (mark)
                    o += "\r\n\r\n";
                mark = true;
                a = s.find('>', a) + 1;
                continue;
            }
            if (at(a, "</td>") || at(a, "<br>")) {
                o += "\r\n";
                a += at(a, "<br>") ? 4 : 5;
                continue;
            }
            // Any other tag vanishes up to the next ">". Without one, the "<" is copied as text.
            if (s.find('>', a) != std::string::npos) {
                if (at(a, "<hr"))
                    o += kRule;
                a = s.find('>', a) + 1;
                continue;
            }
        } else if (s[a] == '&') {
            // &amp; has no row, so it is copied unchanged.
            const char* named[][2] = {{"&quot;", "\""},  {"&nbsp;", " "},   {"&laquo;", "\""},
                                      {"&raquo;", "\""}, {"&lt;", "<"},     {"&gt;", ">"},
                                      {"&copy;", "(c)"}, {"&mdash;", " - "}};
            bool acted = false;
            for (const auto& n : named) {
                if (at(a, n[0])) {
                    o += n[1];
                    a += std::strlen(n[0]);
                    acted = true;
                    break;
                }
            }
            if (acted)
                continue;
            if (at(a, "&#")) {
                const bool hex = a + 2 < L && (s[a + 2] == 'x' || s[a + 2] == 'X');
                const std::size_t semi = s.find(';', a + 2);
                // The limits allow four digits: in &#8212; the semicolon is 6 bytes on, in
                // &#x2014; 7. &#12345; is too long and stays as text.
                if (semi != std::string::npos && semi - a <= (hex ? 7u : 6u)) {
                    std::string digits = s.substr(a + 2 + hex, semi - a - 2 - hex);
                    // std::stoul throws on an empty text and accepts a sign, so both are ruled out
                    // first. Zero is refused below, and &#0; is copied.
                    const bool number =
                        !digits.empty() &&
                        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                            std::string::npos;
                    if (number) {
                        if (const unsigned long v = std::stoul(digits, nullptr, hex ? 16 : 10)) {
                            o += CharFromCodePoint(static_cast<char32_t>(v));
                            a = semi + 1;
                            continue;
                        }
                    }
                }
            }
        }
        o += s[a];
        ++a;
    }
    return o;
}

TEST(Html2Text, AgreesWithAStraightReadingOfTheRulesOnRandomPages) {
    CodePageScope scope(CodePage::Utf8);
    // Whole tags are mixed with fragments, so that random joins also form unclosed tags, broken
    // entities and links that lack their end.
    const char* pieces[] = {
        "<",         ">",    "/",     "a",        "p",    "<p>",   "</p>",   "<a ",     "</a>",
        "href=",     "\"",   "<pre>", "</pre>",   "<li>", "</LI>", "<form",  "</form>", "<script",
        "</script>", "<hr",  "&",     "#",        ";",    "x",     "1",      "&#233;",  "&lt;",
        "&amp;",     " ",    "\r\n",  "  ",       "<br>", "</td>", "<body>", "</body>", "é",
        "<abbr>",    "<h1>", "</h2>", "<center>", "<ul>", "\t"};
    // With a fixed seed and plain remainders the pages are the same on each run, so a failure can
    // be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 4000; ++round) {
        std::string page;
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            page += pieces[random() % std::size(pieces)];
        // The converter expects a page to end in CR LF. With no pieces the page is this break
        // alone and gives one blank.
        page += "\r\n";
        const bool links = round % 2 == 0;
        const auto text = HtmlToText(page, links);
        ASSERT_TRUE(text.has_value());
        ASSERT_EQ(*text, ReferenceHtmlToText(page, links)) << "page: " << page;
    }
}

}  // namespace
}  // namespace qv
