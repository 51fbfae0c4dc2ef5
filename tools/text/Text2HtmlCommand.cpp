// `quorvane-cli text2html`: texts to HTML pages, as the window "Text to HTML" does.
#include "cli/ToolCommand.h"
#include "tools/text/text2html.h"

namespace qv::cli {
namespace {

const ToolCommandRegistrar<Text2HtmlTool> registrar{{
    .name = "text2html",
    .help = "Turn texts into HTML pages (.htm files or in place)",
    .footer = "Prints the path of each page written.",
}};

}  // namespace
}  // namespace qv::cli
