// `quorvane-cli text2html`: texts to HTML pages, as the window "Text to HTML" does.
#include <memory>

#include "cli/ToolCommand.h"
#include "tools/text/text2html.h"

namespace qv::cli {

// Declares the command, then its flags. What was given is copied into the tool's options only when
// the command runs.
void AddText2HtmlCommand(CLI::App& app, Context& ctx) {
    // The parser writes the two texts here. For the other flags only the option pointers are kept,
    // since it matters just whether each was given.
    struct Flags {
        std::string fontName, fontSize;
        CLI::Option* fontNameOpt = nullptr;
        CLI::Option* fontSizeOpt = nullptr;
        CLI::Option* bold = nullptr;
        CLI::Option* italic = nullptr;
        CLI::Option* links = nullptr;
        CLI::Option* noLinks = nullptr;
        CLI::Option* newFiles = nullptr;
        CLI::Option* inPlace = nullptr;
    };
    auto flags = std::make_shared<Flags>();
    // The callback installed by the command refers to it: it lives as long as the program.
    static std::unique_ptr<ToolCommand> command;
    // The second function is made while the option pointers are still null. It shares the struct
    // with the code below, which fills them in before anything is parsed.
    command = std::make_unique<ToolCommand>(
        app, ctx, "text2html", "Turn texts into HTML pages (.htm files or in place)", true,
        [] { return std::make_unique<Text2HtmlTool>(); },
        [flags](BatchTool& tool) {
            // The cast holds because the factory just above makes nothing but a Text2HtmlTool.
            Text2HtmlOptions& o = static_cast<Text2HtmlTool&>(tool).options;
            IfGiven(flags->fontNameOpt, o.fontName, flags->fontName);
            IfGiven(flags->fontSizeOpt, o.fontSize, flags->fontSize);
            IfGiven(flags->bold, o.bold, true);
            IfGiven(flags->italic, o.italic, true);
            // The two flags of a pair set the same option to opposite values. The parser refuses
            // both together, so the order of these calls does not matter.
            IfGiven(flags->links, o.links, true);
            IfGiven(flags->noLinks, o.links, false);
            IfGiven(flags->newFiles, o.newFiles, true);
            IfGiven(flags->inPlace, o.newFiles, false);
        });
    CLI::App* sub = command->sub();
    sub->footer("Prints the path of each page written.");
    flags->fontNameOpt =
        sub->add_option("--font-name", flags->fontName, "Font face of the text (empty: none)")
            ->type_name("NAME");
    flags->fontSizeOpt = sub->add_option("--font-size", flags->fontSize,
                                         "Font size in points, mapped to HTML sizes 1 to 7")
                             ->type_name("POINTS");
    flags->bold = sub->add_flag("--bold")->description("Bold text");
    flags->italic = sub->add_flag("--italic")->description("Italic text");
    // Has to be added before --no-links, which names this option in its exclusion.
    flags->links =
        sub->add_flag("--links")->description("Turn web and e-mail addresses into links (default)");
    flags->noLinks = sub->add_flag("--no-links")
                         ->description("Leave addresses as plain text")
                         ->excludes(flags->links);
    flags->newFiles =
        sub->add_flag("--new-files")
            ->description("Write each page to a new file with the extension .htm (default)");
    // Excluding --new-files leaves at most one of the two in a command line. With neither,
    // newFiles is not set from here.
    flags->inPlace = sub->add_flag("--in-place")
                         ->description(
                             "Write the page over the text, which then takes the "
                             "extension .htm unless that name is taken")
                         ->excludes(flags->newFiles);
}

}  // namespace qv::cli
