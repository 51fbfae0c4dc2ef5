// `quorvane-cli text2html`: texts to HTML pages, as the window "Text to HTML" does.
#include "cli/ToolCommand.h"
#include "core/RunError.h"
#include "core/StrToInt.h"
#include "tools/text/text2html.h"

namespace qv::cli {
namespace {

// A font size that is no integer is a usage error, like any other bad argument.
std::function<void(Text2HtmlOptions&)> CheckFontSize(CLI::App& command) {
    command.get_option("--font-size")
        ->check(
            [](const std::string& text) -> std::string {
                try {
                    if (!text.empty())
                        StrToInt(text);
                } catch (const RunError& e) {
                    return e.what();
                }
                return {};
            },
            "integer");
    return nullptr;
}

const ToolCommandRegistrar<Text2HtmlTool> registrar{{
    .name = "text2html",
    .help = "Turn texts into HTML pages (.htm files or in place)",
    .footer = "Prints the path of each page written.",
    .diffs = true,
    .extraFlags = CheckFontSize,
}};

}  // namespace
}  // namespace qv::cli
