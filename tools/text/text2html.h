// Text to HTML: wraps a text in a page as preformatted text, with "<" and ">" escaped, the
// font options as tags around it, and web and e-mail addresses turned into links; and the
// batch tool that writes the page as a new ".htm" file or in place of the text.
#pragma once

#include <string>
#include <string_view>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"

namespace qv {

// The tool's id: its settings and language section.
inline constexpr const char* kText2HtmlId = "Text2HTML";

struct Text2HtmlOptions {
    std::string fontName;  // empty means no face tag
    std::string fontSize;  // in points, as typed: empty means no size tag
    bool bold = false;
    bool italic = false;
    bool links = true;     // "Convert URLs to links"
    bool newFiles = true;  // "Create new files"

    // The settings keys and the command-line flags.
    static const OptionTable<Text2HtmlOptions>& Table();
};

// The HTML font size 1 to 7 for a size in points.
int HtmlFontSize(long long points);

// The tags that open (before the text) and close (after it) the page's text.
struct TextTags {
    std::string open, close;
};
// Builds the tags from the font options. A size that is not an integer throws RunError
// "'%s' is not a valid integer value".
TextTags MakeTextTags(const Text2HtmlOptions& options);

// The text (CR LF line breaks) with "<" and ">" escaped and, with links on, its web and
// e-mail addresses made links. run, when given, lets events run during the walk.
std::string TextToHtmlBody(std::string_view text, bool links, RunControl* run = nullptr);

// The whole page for a text.
std::string TextToHtmlPage(std::string_view text, const TextTags& tags, bool links,
                           RunControl* run = nullptr);

class Text2HtmlTool : public OptionsTool<Text2HtmlOptions> {
  public:
    SkipRules Rules() const override;
    void Prepare() override;
    void ProcessFile(const std::string& path, FileContext& ctx) override;

  private:
    TextTags tags_;  // built once per run from the font options
};

}  // namespace qv
