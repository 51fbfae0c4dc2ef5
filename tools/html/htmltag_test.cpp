// Reading tags as real pages write them: meta tags in XHTML, SGML and hand-written forms, the
// head's tags of a DocBook page, declared character sets and character references.
#include "tools/html/htmltag.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/RandomText.h"

namespace qv {
namespace {

// ---- Meta tags ----

struct MetaCase {
    const char* name;
    std::string page;
    std::string metaName;
    std::optional<std::string> content;  // nullopt: no value that can be read
    std::string after;                   // the page after the tag
};

void PrintTo(const MetaCase& c, std::ostream* os) {
    *os << c.name;
}

const MetaCase kMetaCases[] = {
    {"Html", "<meta name=\"keywords\" content=\"a, b\">x", "keywords", "a, b", "x"},
    {"XhtmlSlash", "<meta name=\"keywords\" content=\"a, b\" />\n<link rel=\"s\" />", "keywords",
     "a, b", "\n<link rel=\"s\" />"},
    {"XhtmlNoBlankBeforeSlash", "<meta name=\"k\" content=\"v\"/>x", "k", "v", "x"},
    {"SgmlLineBreaks", "<META\nNAME=\"Keywords\"\nCONTENT=\"one, two\"\n>x", "Keywords", "one, two",
     "x"},
    {"SingleQuotesHoldDoubleOnes", "<meta name='author' content='Ann \"the\" poet'>", "author",
     "Ann \"the\" poet", ""},
    {"ContentFirst", "<meta content=\"v\" name=\"description\">", "description", "v", ""},
    {"UnquotedValues", "<meta name=author content=Ann>", "author", "Ann", ""},
    {"BlanksAroundTheEquals", "<meta name = \"a\" content =\t'v'>", "a", "v", ""},
    {"GreaterThanInsideQuotes", "<meta name=\"a\" content=\"x > y\">z", "a", "x > y", "z"},
    {"NoContent", "<meta name=\"a\">", "a", std::nullopt, ""},
    {"EmptyContent", "<meta name=\"a\" content=\"\">", "a", "", ""},
    {"TheFirstOfTwoContents", "<meta name=\"a\" content=\"1\" content=\"2\">", "a", "1", ""},
    // The closing quote is missing: the value runs on to the next quote and takes the
    // markup between in; the tag is then read as a browser reads it, but its value is none.
    {"MissingClosingQuoteTakesMarkup",
     "<meta name=\"keywords\" content=\"a, b>\n<link href=\"s.css\">x", "keywords", std::nullopt,
     "x"},
};

class HtmlMeta : public ::testing::TestWithParam<MetaCase> {};

TEST_P(HtmlMeta, ReadsNameAndContent) {
    const MetaCase& c = GetParam();
    const std::optional<MetaTag> tag = ReadMetaTag(c.page, 0);
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->name, c.metaName);
    EXPECT_EQ(tag->content, c.content);
    EXPECT_EQ(c.page.substr(tag->end), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlMeta, ::testing::ValuesIn(kMetaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlMeta, WithoutItsEndIsNone) {
    EXPECT_FALSE(ReadMetaTag("<meta name=\"a\" content=\"b\"", 0));
    EXPECT_FALSE(ReadMetaTag("<meta name=\"a\" content=\"b>", 0));
}

// ---- Start and end tags ----

TEST(HtmlTagForms, NamesEndAtABlankAGreaterThanOrASlash) {
    const std::pair<const char*, std::size_t> heads[] = {
        {"<head>", 6},
        {"<HEAD\n>", 7},
        {"<head profile=\"http://x\">", 25},
        {"<head/>", 7},
        {"<header>", std::string_view::npos},
        {"<head", std::string_view::npos},
        {"<head lang=\"a>b\"", std::string_view::npos},
    };
    for (const auto& [text, end] : heads)
        EXPECT_EQ(HeadTagEnd(text, 0), end) << text;
    EXPECT_EQ(EndTagAfter("</TITLE\n>x", 0, "</title"), 9u);
    EXPECT_EQ(EndTagAfter("</titles>", 0, "</title"), std::string_view::npos);
}

// ---- The head's tags ----

TEST(HtmlHeadTags, DocBookHeadInOrderUpToTheBody) {
    // As the DocBook SGML stylesheets write a page: a line break before every ">".
    const std::string page =
        "<HTML\n><HEAD\n><TITLE\n>The Guide</TITLE\n><META\nNAME=\"GENERATOR\"\n"
        "CONTENT=\"Modular DocBook HTML Stylesheet Version 1.79\"><LINK\nREL=\"HOME\"\n"
        "HREF=\"index.html\"></HEAD\n><BODY\nCLASS=\"BOOK\"\n><TITLE>late</TITLE>";
    HeadTags tags(page);
    HeadTag tag;
    ASSERT_TRUE(tags.Next(tag));
    EXPECT_TRUE(tag.isTitle);
    EXPECT_EQ(tag.title, "The Guide");
    EXPECT_EQ(page.substr(tag.start, tag.end - tag.start), "<TITLE\n>The Guide</TITLE\n>");
    ASSERT_TRUE(tags.Next(tag));
    EXPECT_FALSE(tag.isTitle);
    EXPECT_EQ(tag.meta.name, "GENERATOR");
    EXPECT_EQ(tag.meta.content, "Modular DocBook HTML Stylesheet Version 1.79");
    EXPECT_FALSE(tags.Next(tag));
    EXPECT_EQ(page.substr(tags.Position(), 5), "<BODY");
}

TEST(HtmlHeadTags, TitleTextIsNotMarkupAndAValueIsNoTag) {
    const std::string page =
        "<meta name=\"k\" content=\"<title>no</title>\"><title>a <b> c</title >"
        "<title>open<meta name=\"x\" content=\"y\">";
    HeadTags tags(page);
    HeadTag tag;
    ASSERT_TRUE(tags.Next(tag));
    EXPECT_EQ(tag.meta.name, "k");
    EXPECT_FALSE(tag.meta.content);  // a "<" in the value: taken for a missing quote
    ASSERT_TRUE(tags.Next(tag));
    EXPECT_EQ(tag.title, "a <b> c");
    // A title start tag without its end tag is passed over; the meta after it is read.
    ASSERT_TRUE(tags.Next(tag));
    EXPECT_EQ(tag.meta.name, "x");
    EXPECT_FALSE(tags.Next(tag));
}

TEST(HtmlHeadTags, UnclosedTagsAreReadInOnePass) {
    // Every title start tag looks for its end tag, and every quote for its closing quote:
    // a walk that searched again from each tag would take minutes here.
    std::string page;
    for (int i = 0; i < 200000; ++i)
        page += "<title>";
    for (int i = 0; i < 200000; ++i)
        page += "<meta name=\"a\" content=\"";
    HeadTags tags(page);
    HeadTag tag;
    EXPECT_FALSE(tags.Next(tag));
    EXPECT_EQ(tags.Position(), 7u * 200000);  // the meta tag without an end
}

// ---- Character sets ----

TEST(HtmlCharset, DeclaredByEitherFormBeforeTheBody) {
    const std::pair<const char*, std::optional<CodePage>> cases[] = {
        {"<meta charset=\"utf-8\">", CodePage::Utf8},
        {"<META CHARSET=UTF-8 />", CodePage::Utf8},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">",
         CodePage::Cp1252},
        {"<meta http-equiv=\"content-type\" content=\"text/html;charset=windows-1252\" />",
         CodePage::Cp1252},
        {"<meta charset=\"us-ascii\">", CodePage::Cp1252},
        {"<meta charset=\"koi8-r\"><meta charset=\"utf-8\">", std::nullopt},  // the first counts
        {"<meta name=\"charset\" content=\"utf-8\">", std::nullopt},
        {"<body><meta charset=\"utf-8\">", std::nullopt},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html\">", std::nullopt},
    };
    for (const auto& [page, expected] : cases)
        EXPECT_EQ(DeclaredCodePage(page), expected) << page;
}

// ---- Character references ----

TEST(HtmlReferences, DecodedInEitherCodePage) {
    struct Case {
        const char* text;
        const char* utf8;
        const char* cp1252;
    };
    const Case cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry", "Tom & Jerry"},
        {"a &#8212; b &#x2014; c &mdash; d", "a — b — c — d", "a \x97 b \x97 c \x97 d"},
        {"&eacute;&Eacute;&lt;&gt;&quot;&apos;&nbsp;", "éÉ<>\"'\xC2\xA0", "\xE9\xC9<>\"'\xA0"},
        {"&#150; as browsers read it", "– as browsers read it", "\x96 as browsers read it"},
        // What names nothing, or what the code page lacks, stays as it is written.
        {"&bogus; &amp &#; &#xZZ; &#0; &#xD800; &#1114112;",
         "&bogus; &amp &#; &#xZZ; &#0; "
         "&#xD800; &#1114112;",
         "&bogus; &amp &#; &#xZZ; &#0; &#xD800; &#1114112;"},
        {"&#1046; &#63;", "Ж ?", "&#1046; ?"},
        {"&AMP; &Amp;", "&AMP; &Amp;", "&AMP; &Amp;"},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        {
            CodePageScope scope(CodePage::Utf8);
            EXPECT_EQ(DecodeReferences(c.text), c.utf8) << c.text;
        }
        CodePageScope scope(CodePage::Cp1252);
        EXPECT_EQ(DecodeReferences(c.text), c.cp1252) << c.text;
    }
}

}  // namespace
}  // namespace qv
