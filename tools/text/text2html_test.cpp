// Text to HTML: links and escapes in the body, the font tags, the page frame, and the
// batch on real files (new pages, in place, existing pages, skips, a bad size).
#include "tools/text/text2html.h"

#include <sys/stat.h>

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/RandomText.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// One row of the body table. The name becomes the suffix of the generated test's name, so it has
// to be unique and made of letters and digits. The text normally ends in CR LF because an address
// is linked only when something ends it; one row leaves the break out to show that.
struct BodyCase {
    const char* name;
    std::string text;  // as LoadFileText gives it: CR LF breaks, ending in CR LF
    bool links;
    std::string body;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the row's name
// instead of a dump of the struct's bytes. It must stay in the same namespace as BodyCase to be
// found.
std::ostream& operator<<(std::ostream& os, const BodyCase& c) {
    return os << c.name;
}

// The address appears twice, as target and as visible text, with its letter case kept.
std::string Link(const std::string& address) {
    return "<a href=\"" + address + "\">" + address + "</a>";
}
std::string MailLink(const std::string& address) {
    return "<a href=\"mailto:" + address + "\">" + address + "</a>";
}

class Text2HtmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Text2HtmlBody, LinksAndEscapes) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(TextToHtmlBody(c.text, c.links), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Text2HtmlBody,
    ::testing::Values(
        BodyCase{"FullStopAndBlankEndTheAddress", "see http://a.com/x. Next\r\n", true,
                 "see " + Link("http://a.com/x") + ". Next\r\n"},
        BodyCase{"CommaAfterFtp", "get ftp://f.org/pub, then\r\n", true,
                 "get " + Link("ftp://f.org/pub") + ", then\r\n"},
        BodyCase{"MailInAngleBrackets", "mail <me@x.org>\r\n", true,
                 "mail &lt;" + MailLink("me@x.org") + "&gt;\r\n"},
        BodyCase{"MailAtLineStart", "a\r\nme@x.org\r\n", true,
                 "a\r\n" + MailLink("me@x.org") + "\r\n"},
        BodyCase{"MailAfterFullStopAndBlank", "end. me@x.org\r\n", true,
                 "end. " + MailLink("me@x.org") + "\r\n"},
        BodyCase{"MailAfterColonAndBeforeQuestion", "mailto:me@x.org? yes\r\n", true,
                 "mailto:" + MailLink("me@x.org") + "? yes\r\n"},
        BodyCase{"MailAfterAWebLink", "http://a.com,b@c.d\r\n", true,
                 Link("http://a.com") + "," + MailLink("b@c.d") + "\r\n"},
        BodyCase{"MailAtTextStart", "b@c.d\r\n", true, MailLink("b@c.d") + "\r\n"},
        BodyCase{"EscapesOnlyAngles", "x < y > z & w \"q\"\r\n", true,
                 "x &lt; y &gt; z & w \"q\"\r\n"},
        BodyCase{"CapitalSchemeLinkedAsWritten", "HTTP://A.COM go\r\n", true,
                 Link("HTTP://A.COM") + " go\r\n"},
        BodyCase{"SlashAndBlankEndTheAddress", "http://a.com/ next\r\n", true,
                 Link("http://a.com") + "/ next\r\n"},
        BodyCase{"LoneAtSign", "a @ b\r\n", true, "a " + MailLink("@") + " b\r\n"},
        BodyCase{"AddressBeforeAngleAndAtLineEnd", "http://a.com<x>\r\nrtsp://s/v\r\n", true,
                 Link("http://a.com") + "&lt;x&gt;\r\n" + Link("rtsp://s/v") + "\r\n"},
        BodyCase{"QuotedAddressAndPnm", "\"pnm://r/a\";x\r\n", true,
                 "\"" + Link("pnm://r/a") + "\";x\r\n"},
        BodyCase{"OtherSchemesStayText", "https://a.com news:x\r\n", true,
                 "https://a.com news:x\r\n"},
        BodyCase{"AtSignInsideAWebAddress", "http://u@h.org/ ok\r\n", true,
                 Link("http://u@h.org") + "/ ok\r\n"},
        BodyCase{"NoTerminatorNoLink", "http://a.com", true, "http://a.com"},
        BodyCase{"LinksOff", "http://a.com <b> me@x.org\r\n", false,
                 "http://a.com &lt;b&gt; me@x.org\r\n"},
        BodyCase{"Empty", "", true, ""}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// The rows give the lowest and highest points of most steps: 12 and 13 give 3, 14 gives 4. Zero
// falls in the smallest size, but a negative number gives 7, which the "-3" row of the tags test
// relies on too.
TEST(Text2Html, FontSizeTable) {
    const struct {
        long long points;
        int size;
    } rows[] = {{0, 1},  {9, 1},  {10, 2}, {11, 2}, {12, 3}, {13, 3}, {14, 4}, {17, 4},
                {18, 5}, {23, 5}, {24, 6}, {35, 6}, {36, 7}, {72, 7}, {-1, 7}};
    for (const auto& r : rows)
        EXPECT_EQ(HtmlFontSize(r.points), r.size) << r.points;
}

// The rows fill the options by position (name, size, bold, italic), leaving links and newFiles at
// their defaults. Reordering the struct's members would change what the rows mean.
TEST(Text2Html, FontOptionsGiveTheTagsInOrder) {
    const struct {
        Text2HtmlOptions options;
        const char* open;
        const char* close;
    } rows[] = {
        {{"Arial", "12", true, false},
         "<font size=\"3\"><font face=\"Arial\"><b><pre>",
         "</b></font></pre>"},
        {{"Times New Roman", "36", true, true},
         "<font size=\"7\"><font face=\"Times New Roman\"><b><i><pre>",
         "</i></b></font></pre>"},
        {{"", "9", false, false}, "<font size=\"1\"><pre>", "</font></pre>"},
        {{"Courier", "", false, true}, "<font face=\"Courier\"><i><pre>", "</i></font></pre>"},
        // A name can hold nothing that ends the attribute or starts markup.
        {{"A\"B<C>&D", "", false, false},
         "<font face=\"A&quot;B&lt;C&gt;&amp;D\"><pre>",
         "</font></pre>"},
        {{"", "-3", false, false}, "<font size=\"7\"><pre>", "</font></pre>"},
        {{}, "<pre>", "</pre>"},
    };
    for (const auto& r : rows) {
        const TextTags tags = MakeTextTags(r.options);
        EXPECT_EQ(tags.open, r.open) << r.options.fontName << r.options.fontSize;
        EXPECT_EQ(tags.close, r.close) << r.options.fontName << r.options.fontSize;
    }
}

// Covers trailing letters, no digits, a sign alone, two signs, a leading blank and a number too
// large. 99999999999 would fit the long long that HtmlFontSize takes, so the limit on the typed
// size is narrower than that parameter.
TEST(Text2Html, SizeThatIsNotAnIntegerIsAnError) {
    for (const char* size : {"12pt", "x", "+", "-", "+-1", " 12", "99999999999"}) {
        Text2HtmlOptions options;
        options.fontSize = size;
        try {
            MakeTextTags(options);
            // Reached only if nothing was thrown; without it a size wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << size;
        } catch (const RunError& e) {
            // The exception's own text has no full stop at the end, whereas the batch result for
            // the same error has one.
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(size) + "' is not a valid integer value");
        }
    }
}

// The character set named in the page follows the current code page at the time of the call. The
// page built in memory uses CR LF in its frame and has no break after the closing html tag; the
// files written by the batch do end in one.
TEST(Text2Html, PageFrameDeclaresTheCharacterSet) {
    const TextTags tags = MakeTextTags({"", "", true, false});
    const CodePage before = CurrentCodePage();
    for (const auto& [cp, charset] :
         {std::pair{CodePage::Utf8, "utf-8"}, std::pair{CodePage::Cp1252, "windows-1252"}}) {
        SetCodePage(cp);
        EXPECT_EQ(TextToHtmlPage("a<b\r\n", tags, true),
                  std::string("<html><head><meta charset=\"") + charset +
                      "\"></head><body>\r\n<b><pre>a&lt;b\r\n</b></pre>\r\n</body></html>");
    }
    // Puts back the code page that was current before, so that later tests don't inherit Cp1252.
    // The checks above are EXPECT, which carry on after a failure, so this line is still reached.
    SetCodePage(before);
}

class Text2HtmlBatch : public test::ToolBatchTest<Text2HtmlTool> {
  protected:
    // Builds the exact bytes expected in a written file. The body must be passed already escaped
    // and linked, and br must be the line break of the source text, since the frame takes the same
    // one. It holds no font tags, so it fits only runs without font options.
    std::string Page(const std::string& body, const std::string& br = "\n") {
        const std::string charset = CurrentCodePage() == CodePage::Utf8 ? "utf-8" : "windows-1252";
        return "<html><head><meta charset=\"" + charset + "\"></head><body>" + br + "<pre>" + body +
               "</pre>" + br + "</body></html>" + br;
    }
};

// With new files on, the text stays as it was and the page's path takes its place in the
// selection, so a second run on the same list would start from the page. A name without an
// extension simply gains ".htm".
TEST_F(Text2HtmlBatch, NewPageReplacesTheSelectedEntry) {
    const auto notes = Make("notes", "a\nb\n");
    std::vector<std::string> selected{notes};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    const std::string page = (dir / "notes.htm").string();
    EXPECT_EQ(ReadBytes(page), Page("a\nb\n"));
    EXPECT_EQ(ReadBytes(notes), "a\nb\n");
    EXPECT_EQ(selected, std::vector<std::string>{page});
    EXPECT_EQ(events.lines, std::vector<std::string>{page});
}

TEST_F(Text2HtmlBatch, CrLfTextGivesACrLfPage) {
    std::vector<std::string> selected{Make("notes.txt", "a\r\n")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(dir / "notes.htm"), Page("a\r\n", "\r\n"));
}

// The page ends up under the ".htm" name and the text's old name is gone from the disk, yet the
// selection still holds the old path. This differs from the new-file mode, where the entry
// changes.
TEST_F(Text2HtmlBatch, InPlaceTheTextBecomesThePage) {
    tool.options.newFiles = false;
    const auto notes = Make("notes.txt", "a\n");
    std::vector<std::string> selected{notes};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_FALSE(std::filesystem::exists(notes));
    EXPECT_EQ(ReadBytes(dir / "notes.htm"), Page("a\n"));
    EXPECT_EQ(selected, std::vector<std::string>{notes});
}

// An existing "notes.htm" is not replaced in this mode: the page's bytes go into "notes.txt",
// which keeps its name, and the reported line is that name.
TEST_F(Text2HtmlBatch, InPlaceWithThePagePresentKeepsTheTextsName) {
    tool.options.newFiles = false;
    const auto notes = Make("notes.txt", "a\n");
    const auto existing = Make("notes.htm", "old\n");
    std::vector<std::string> selected{notes};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(notes), Page("a\n"));
    EXPECT_EQ(ReadBytes(existing), "old\n");
    EXPECT_EQ(events.lines, std::vector<std::string>{notes});
}

// For a file already named ".htm" the new page's path is the source's own path, so even with new
// files on the source is overwritten.
TEST_F(Text2HtmlBatch, HtmFileIsOverwrittenByItsOwnPage) {
    const auto page = Make("p.htm", "x\n");
    std::vector<std::string> selected{page};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(page), Page("x\n"));
}

// In place, a read-only text is skipped and the run still finishes. With new files on, a read-only
// text is no obstacle, but a read-only page at the target path ends the run with an error.
TEST_F(Text2HtmlBatch, ReadOnlyFiles) {
    const auto notes = Make("notes.txt", "a\n");
    ::chmod(notes.c_str(), 0444);
    tool.options.newFiles = false;
    std::vector<std::string> selected{notes};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(notes), "a\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.htm"));

    // A new page is made from a read-only text, but never goes over a read-only page.
    tool.options.newFiles = true;
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(ReadBytes(dir / "notes.htm"), Page("a\n"));
    ::chmod((dir / "notes.htm").c_str(), 0444);
    // The run before has replaced the entry with the page's path, so the text must be selected
    // again to aim at the read-only page from "notes.txt".
    selected = {notes};
    const auto result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    EXPECT_EQ(result.message, "Cannot create file " + (dir / "notes.htm").string() + ".");
}

TEST_F(Text2HtmlBatch, FileHoldingAZeroByteIsLeftAlone) {
    // The length 3 is needed: built from the literal alone, the string would stop at the zero byte
    // and hold just "a", an ordinary text that would be converted.
    const auto bin = Make("data.bin", std::string("a\0b", 3));
    std::vector<std::string> selected{bin};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_FALSE(std::filesystem::exists(dir / "data.htm"));
}

// The font tags are built once for the run, so a bad size is an error of the whole run and not of
// one file; the missing page shows that the text was not converted.
TEST_F(Text2HtmlBatch, BadSizeEndsTheRunBeforeAnyFile) {
    tool.options.fontSize = "12pt";
    std::vector<std::string> selected{Make("notes.txt", "a\n")};
    const auto result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    EXPECT_EQ(result.message, "'12pt' is not a valid integer value.");
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.htm"));
}

// Loading first from a settings file this test has not written shows the defaults; saving then
// shows the stored form, with booleans as 1 and 0.
TEST_F(Text2HtmlBatch, OptionsUseTheirSettingsKeys) {
    IniFile ini(dir / "quorvane.ini");
    tool.LoadOptions(ini);
    EXPECT_EQ(tool.options.fontName, "");
    EXPECT_EQ(tool.options.fontSize, "");
    EXPECT_FALSE(tool.options.bold || tool.options.italic);
    EXPECT_TRUE(tool.options.links && tool.options.newFiles);
    // Each of the six values differs from its default, so an option that was not saved, or was
    // saved as its default, shows up. The values go by member order.
    tool.options = {"Arial", "12", true, true, false, false};
    tool.SaveOptions(ini);
    const std::pair<const char*, const char*> stored[] = {{"FontName", "Arial"}, {"FontSize", "12"},
                                                          {"Bold", "1"},         {"Italic", "1"},
                                                          {"Urls2Links", "0"},   {"NewFiles", "0"}};
    // "?" is what a missing key reads as, and it matches none of the expected values.
    for (const auto& [key, value] : stored)
        EXPECT_EQ(ini.ReadString(kText2HtmlId, key, "?"), value) << key;
}

// Ties each settings key to its member and flag, and fixes the order and defaults of the stored
// section. The two options that default to on also have a flag that turns them off.
TEST(Text2HtmlOptionsTest, TableMapsKeysMembersAndFlags) {
    using O = Text2HtmlOptions;
    test::ExpectOptionTable<O>(
        O::Table(),
        "[Text2HTML]\nFontName=\nFontSize=\nBold=0\nItalic=0\nUrls2Links=1\nNewFiles=1\n",
        {
            {"FontName", &O::fontName, "--font-name"},
            {"FontSize", &O::fontSize, "--font-size"},
            {"Bold", &O::bold, "--bold"},
            {"Italic", &O::italic, "--italic"},
            {"Urls2Links", &O::links, "--links", "--no-links"},
            {"NewFiles", &O::newFiles, "--new-files", "--in-place"},
        });
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The rules read straight: the text itself is changed as the walk goes, every search from
// scratch. The converter (which writes a new text and remembers its searches) must agree.
std::string ReferenceBody(std::string t, bool links) {
    // strchr also finds the terminating zero of its list, so a zero byte would count as an end
    // without the second test.
    const auto webEnd = [](char c) { return std::strchr(" <>\",&;", c) != nullptr && c != 0; };
    const auto mailEnd = [&](char c) { return c == ':' || webEnd(c); };
    // These ends need both characters: a full stop, question mark or slash counts only before a
    // blank, and a CR only before LF. On the last character there is no pair, so the answer is no.
    const auto pairAt = [&](std::size_t j) {
        if (j + 1 >= t.size())
            return false;
        const std::string two = t.substr(j, 2);
        return two == ". " || two == "? " || two == "/ " || two == "\r\n";
    };
    // Gives the index of the first character that no longer belongs to the address. npos means the
    // text ran out first, and the callers then make no link.
    const auto endFrom = [&](std::size_t p, bool mail) {
        for (std::size_t j = p; j < t.size(); ++j) {
            if ((mail ? mailEnd(t[j]) : webEnd(t[j])) || pairAt(j))
                return j;
        }
        return std::string::npos;
    };
    // The size is read again on each round because links and escapes make the text longer.
    for (std::size_t p = 0; p < t.size(); ++p) {
        if (links) {
            for (const char* scheme : {"http://", "ftp://", "pnm://", "rtsp://"}) {
                if (!SameTextAt(t, p, scheme))
                    continue;
                const std::size_t end = endFrom(p, false);
                if (end == std::string::npos)
                    continue;
                const std::string address = t.substr(p, end - p);
                const std::string link = "<a href=\"" + address + "\">" + address + "</a>";
                t.replace(p, end - p, link);
                p += link.size();
            }
            if (t[p] == '@') {
                const std::size_t end = endFrom(p, true);
                if (end != std::string::npos) {
                    std::size_t start = 0;
                    for (std::size_t j = 0; j < p; ++j) {
                        if (mailEnd(t[j]))
                            start = j + 1;
                        else if (pairAt(j) && j + 1 < p)
                            start = j + 2;
                    }
                    const std::string address = t.substr(start, end - start);
                    const std::string link =
                        "<a href=\"mailto:" + address + "\">" + address + "</a>";
                    t.replace(start, end - start, link);
                    // Counts from start, not from p, because the replaced part began before the
                    // "@". With start 9 and a link of 38 characters, p becomes 47, the ">" that is
                    // escaped next.
                    p = start + link.size();
                }
            }
        }
        // After the replacement p stands on the "&"; the walk then passes over the rest of the
        // escape, which holds nothing that is changed again. "&" itself is left as it is.
        if (t[p] == '<')
            t.replace(p, 1, "&lt;");
        else if (t[p] == '>')
            t.replace(p, 1, "&gt;");
    }
    return t;
}

// The pieces include the ends both alone and as ready-made pairs, so that addresses are often cut
// at awkward places. The fixed seed gives the same random numbers on each run, so a failure can be
// repeated.
TEST(Text2Html, AgreesWithAStraightReadingOfTheRulesOnRandomTexts) {
    const char* pieces[] = {"http://", "HTTP://", "ftp://", "pnm://", "rtsp://", "@",  "a",   "b.c",
                            ".",       "?",       "/",      " ",      ",",       ";",  ":",   "&",
                            "\"",      "<",       ">",      "\r\n",   ". ",      "/ ", "x@y", "é"};
    std::mt19937 random(9);
    for (int round = 0; round < 4000; ++round) {
        std::string text = test::RandomText(random, pieces);
        // Every fourth round adds no final break, which leaves some addresses without an end.
        // Links are off in every third round, so twelve rounds in a row meet each mix of the two
        // settings.
        if (round % 4)
            text += "\r\n";
        const bool links = round % 3 != 0;
        ASSERT_EQ(TextToHtmlBody(text, links), ReferenceBody(text, links)) << "text: " << text;
    }
}

}  // namespace
}  // namespace qv
