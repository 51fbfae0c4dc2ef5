// `quorvane-cli color`: the HTML colour manager without its window.
#include "cli/ToolCommand.h"
#include "tools/html/htmlcolor.h"

namespace qv::cli {
namespace {

const ToolCommandRegistrar<HtmlColor> registrar{{
    .name = "color",
    .help = "Rewrite the body start tag of HTML pages with the colours and background picture "
            "given, in place",
    .footer = "Every attribute the old body tag had is dropped. A colour that is not six "
              "hexadecimal digits is left out.",
    .diffs = true,
}};

}  // namespace
}  // namespace qv::cli
