// HTML colour manager: colour texts, the background picture's path relative to a page, the
// body start tag made from them, and the batch tool that rewrites every body start tag of
// the pages of the HTML set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"
#include "tools/html/htmltag.h"

namespace qv {

// The tool's id: its settings and language section.
inline constexpr const char* kHtmlColorId = "HTMLColor";

struct HtmlColorOptions {
    // Colour texts as typed: six hexadecimal digits, red, green, blue, without the "#".
    std::string bgColor;
    std::string textColor;
    std::string linkColor;
    std::string vlinkColor;
    std::string alinkColor;
    std::string picture;  // the background picture's path; not stored

    // The settings keys and the command-line flags.
    static const OptionTable<HtmlColorOptions>& Table();
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour is set when its text is exactly six hexadecimal digits (either letter case).
bool IsColorText(std::string_view text);
// The colour of a set colour text; nullopt for any other text.
std::optional<Rgb> ColorValue(std::string_view text);
// The colour text of a colour, in upper-case digits.
std::string ColorText(Rgb color);

// The picture's path as the page refers to it: the leading folders both share dropped, one
// ".." for each remaining folder of the page, then the picture's own remaining folders and
// name, separated by "/". Relative paths are taken from the working folder.
std::string RelativePicturePath(std::string_view picture, std::string_view page);

// The body start tag for the page at pagePath: "<body", an attribute for the picture and
// for each colour that is set, and ">".
std::string BodyTag(const HtmlColorOptions& options, std::string_view pagePath);

// TagEnd (htmltag.h) for each of the positions from (in increasing order), all in one walk of the
// page.
std::vector<std::size_t> TagEnds(std::string_view page, const std::vector<std::size_t>& from,
                                 RunControl* run = nullptr);

// The page with every body start tag, whatever it held, replaced by bodyTag. A tag whose
// end is missing stays as it is.
std::string RewriteBodyTags(std::string_view page, std::string_view bodyTag,
                            RunControl* run = nullptr);

class HtmlColor : public OptionsTool<HtmlColorOptions> {
  public:
    ExtensionFilter Filter() const override { return ExtensionFilter::HtmlSet; }
    SkipRules Rules() const override;
    void ProcessFile(const std::string& path, FileContext& ctx) override;
};

}  // namespace qv
