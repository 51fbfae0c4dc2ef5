// `quorvane-cli html2text`: HTML pages to plain text, as the window "HTML To Text" does.
#include "cli/ToolCommand.h"
#include "tools/html/html2text.h"

namespace qv::cli {
namespace {

const ToolCommandRegistrar<Html2TextTool> registrar{{
    .name = "html2text",
    .help = "Turn HTML pages into plain text (.txt files or in place)",
    .footer = "Prints the path of each text written.",
    .diffs = true,
}};

}  // namespace
}  // namespace qv::cli
