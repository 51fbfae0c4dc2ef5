// Reading the tags of a page as the HTML tools share it: where a tag ends, its attributes and
// their values, the title and meta tags of a page's head, the character set a page declares,
// and character references. Pages are read as real ones are written: tag and attribute names
// in any letter case, blanks or line breaks between attributes and before the ">", values in
// double quotes, single quotes or none, XHTML's " />".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/CodePage.h"
#include "core/RunControl.h"
#include "core/TextScan.h"

namespace qv {

// The blanks that separate a tag's name and its attributes.
constexpr bool IsTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Whether a name of a tag, an attribute or its value (meta names, character sets) is the
// ASCII name b, letter case ignored.
bool SameName(std::string_view a, std::string_view b);

// Whether text at pos starts the tag open ("<title", "<meta", letter case ignored): the name
// is followed by a blank, a ">" or a "/", so "<header" is no "<head".
bool StartsTag(std::string_view text, std::size_t pos, std::string_view open);

// The position of the ">" that ends a tag whose attributes start at from: the first one that
// stands outside a quoted attribute value; npos when there is none.
std::size_t TagEnd(std::string_view page, std::size_t from);

// The position after the end tag close ("</title", letter case ignored) standing at pos, blanks
// before its ">" allowed; npos when there is none at pos.
std::size_t EndTagAfter(std::string_view text, std::size_t pos, std::string_view close);

// One attribute of a start tag: its name, and its value without the quotes (empty for an
// attribute without "=").
struct TagAttribute {
    std::string_view name;
    std::string_view value;
};

// The attributes of a start tag one by one, from the text between the tag's name and its
// ending ">" (TagEnd). Quotes open a value only right after the "=" (blanks between allowed),
// as TagEnd has it.
class AttributeReader {
  public:
    explicit AttributeReader(std::string_view attributes) : text_(attributes) {}
    // The next attribute; false when there are no more, or at a quoted value that does not
    // close (Broken() then tells).
    bool Next(TagAttribute& attribute);
    bool Broken() const { return broken_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool broken_ = false;
};

// A meta tag: its name, http-equiv, content and charset attributes. A tag whose attributes
// cannot all be read (a quoted value that takes in markup, as one whose closing quote is
// missing does) has no content.
struct MetaTag {
    std::size_t end = 0;  // the position after its ">"
    std::string_view name;
    std::string_view httpEquiv;
    std::string_view charset;
    std::optional<std::string_view> content;
};

// Reads the meta tag that starts at pos (StartsTag(text, pos, "<meta") holds); nullopt when
// it has no end.
std::optional<MetaTag> ReadMetaTag(std::string_view text, std::size_t pos);

// A title element or a meta tag of a page's head.
struct HeadTag {
    std::size_t start = 0;  // its "<"
    std::size_t end = 0;    // the position after it (after the title's end tag)
    bool isTitle = false;
    std::string_view title;  // the title's text, as it stands
    MetaTag meta;            // a meta tag's attributes
};

// The title elements and meta tags that stand before a page's first "<body" (letter case
// ignored), in order. A title is its start tag, its text and the first "</title>" after it;
// a start tag without that end is no title. The walk goes on after each tag it gives, and
// ends at a title or meta start tag without a ">" (a browser takes the rest of the page
// into that tag too).
class HeadTags {
  public:
    explicit HeadTags(std::string_view page) : page_(page), titleEnd_(page, "</title") {}
    // The next tag; false when there are no more. run, when given, lets events run.
    bool Next(HeadTag& tag, RunControl* run = nullptr);
    // Where the walk stands: the first "<body", the end of the page, or a tag without an end.
    std::size_t Position() const { return at_; }

  private:
    std::size_t TitleClose(std::size_t from);

    std::string_view page_;
    NextPlace titleEnd_;
    std::size_t at_ = 0;
    bool done_ = false;
};

// Whether text at pos starts a head start tag ("<head", "<HEAD⏎>", "<head profile=…>"):
// the position after its ">", npos when it is none.
std::size_t HeadTagEnd(std::string_view text, std::size_t pos);

// The code page of a character set's name as pages declare it (letter case and surrounding
// blanks ignored): UTF-8, or Windows-1252 for its names and for ISO-8859-1 and ASCII, which
// browsers read as Windows-1252. nullopt for any other.
std::optional<CodePage> CharsetCodePage(std::string_view name);

// The name of the character set a meta tag declares: its charset attribute, or the charset
// of an http-equiv Content-Type tag's content; empty when it declares none.
std::string_view DeclaredCharset(const MetaTag& tag);

// The character set a page declares before its body, the first of <meta charset="…"> and
// <meta http-equiv="Content-Type" content="…; charset=…">; nullopt when it declares none
// that CharsetCodePage knows.
std::optional<CodePage> DeclaredCodePage(std::string_view page);

// The number of a numeric character reference's digits (between "&#" and ";"): decimal
// digits, or "x" and hexadecimal digits. nullopt when they are neither, or too many.
std::optional<char32_t> ReferenceNumber(std::string_view digits);

// The text with its character references (&amp;, &eacute;, &#8212;, &#x2014;) written as
// the characters they stand for, in the current code page. A reference that names nothing, or
// a character the code page lacks, stays as it is written.
std::string DecodeReferences(std::string_view text);

}  // namespace qv
