// HTML to text: turns a page into plain text (block tags into line breaks, list items into
// "-- " bullets, a few entities decoded, links optionally replaced by their addresses), and
// the batch tool that writes the text as a new ".txt" file or in place of the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"

namespace qv {

// The tool's id: its settings and language section.
inline constexpr const char* kHtml2TextId = "html2text";

struct Html2TextOptions {
    bool linkAddresses = true;  // "Type link addresses after links"
    bool newFiles = true;       // "Create new files"

    // The settings keys and the command-line flags.
    static const OptionTable<Html2TextOptions>& Table();
};

// The address of a link: the stretch runs from "<a" up to, not including, its "</a>".
// Empty when the stretch names no address.
std::string LinkAddress(std::string_view stretch);

// Converts the page text (CR LF line breaks, as LoadFileText gives it) into plain text, in
// the current code page: a page that declares its character set (DeclaredCodePage) is read
// in it, and bytes that cannot be decoded are written as they are.
// With run given, the conversion lets events run as it goes and gives up as soon as it
// sees a stop (the result is then nullopt).
std::optional<std::string> HtmlToText(std::string_view page, bool linkAddresses,
                                      RunControl* run = nullptr);

class Html2TextTool : public OptionsTool<Html2TextOptions> {
  public:
    ExtensionFilter Filter() const override { return ExtensionFilter::HtmlSet; }
    SkipRules Rules() const override;
    void ProcessFile(const std::string& path, FileContext& ctx) override;
};

}  // namespace qv
