// HTML passport: a page's title and its keywords, description, author and no-cache meta
// tags, written anew from fields that mix literal text with codes for the page's own values,
// and the batch tool that rewrites every page of the HTML set that way.
#pragma once

#include <string>
#include <string_view>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"

namespace qv {

// The tool's id: its settings and language section.
inline constexpr const char* kHtmlPassportId = "HTMLPassport";

struct HtmlPassportOptions {
    bool noCache = false;  // "Protect from caching in browsers"
    std::string title;     // each field may hold the codes %%1 ... %%8
    std::string keywords;
    std::string description;
    std::string author;
    // The two pairs of delimiters for %%7 and %%8, as typed (CR LF breaks included). They
    // are not stored, and the command line gives each pair with one flag of two values,
    // so they have no row in the table.
    std::string open7, close7;
    std::string open8, close8;

    // The settings keys and the command-line flags.
    static const OptionTable<HtmlPassportOptions>& Table();
};

// The page's own values, written by the tool and read again by the codes.
struct PassportValues {
    std::string title;
    std::string keywords;
    std::string description;
    std::string author;
};

// The value of a field for one page: each code (%%1 file name without extension, %%2 the
// file's date, %%3 to %%6 the page's current title, keywords, description and author, %%7
// and %%8 the text between the options' delimiter pairs) is replaced by its value, which is
// never scanned again; everything else is kept. %%3 to %%6 read the first of the tags that
// RemoveHeadTags removes: a title's text, a meta tag's content, as they stand. path is the file's
// path and page its unchanged text. run, when given, lets events run as the field is scanned.
std::string ExpandPassportField(std::string_view field, const std::string& path,
                                std::string_view page, const HtmlPassportOptions& delimiters,
                                RunControl* run = nullptr);

// Removes the title elements and the keywords, description, author and no-cache meta tags
// that stand before the first "<body" (letter case ignored), as htmltag.h's HeadTags walk
// finds them: exactly the tags whose values the codes read. A meta tag whose content cannot
// be read stays.
std::string RemoveHeadTags(std::string_view page, RunControl* run = nullptr);

// The tags of the non-empty values (and the no-cache tag when asked), each after a CR LF. A
// double quote in a meta tag's value is written as "&quot;", so the value ends at its quote.
std::string HeadBlock(const PassportValues& values, bool noCache);

// Inserts the head block after the first head start tag ("<head>", "<HEAD⏎>", "<head
// profile=…>"); without one, in a new head after the html start tag; without that, in a new
// html and head at the start of the page. Only tags before the first "<body" count.
std::string InsertHeadBlock(std::string_view page, const PassportValues& values, bool noCache);

// The whole rewrite of one page: values from the unchanged page, old tags removed, a value
// of exactly one blank dropped, the new block inserted.
std::string WritePassport(std::string_view page, const std::string& path,
                          const HtmlPassportOptions& options, RunControl* run = nullptr);

class HtmlPassport : public OptionsTool<HtmlPassportOptions> {
  public:
    ExtensionFilter Filter() const override { return ExtensionFilter::HtmlSet; }
    SkipRules Rules() const override;
    // An empty field takes the code of the page's own value, so it keeps that value.
    void Prepare() override;
    void ProcessFile(const std::string& path, FileContext& ctx) override;
};

}  // namespace qv
