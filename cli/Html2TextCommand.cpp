// `quorvane-cli html2text`: HTML pages to plain text, as the window "HTML To Text" does.
#include <memory>

#include "cli/ToolCommand.h"
#include "tools/html/html2text.h"

namespace qv::cli {

// Adds the html2text subcommand in two steps: the ToolCommand is built with a factory for the tool
// and a callback that carries the flags into the tool's options, then the flags are added to the
// subcommand it holds.
void AddHtml2TextCommand(CLI::App& app, Context& ctx) {
    struct Flags {
        CLI::Option* linkAddresses = nullptr;
        CLI::Option* noLinkAddresses = nullptr;
        CLI::Option* newFiles = nullptr;
        CLI::Option* inPlace = nullptr;
    };
    // The callback captures this while its pointers are still null; sharing the struct lets it see
    // the options stored further down, after this function has returned.
    auto flags = std::make_shared<Flags>();
    // The callback installed by the command refers to it: it lives as long as the program.
    static std::unique_ptr<ToolCommand> command;
    command = std::make_unique<ToolCommand>(
        app, ctx, "html2text", "Turn HTML pages into plain text (.txt files or in place)", true,
        [] { return std::make_unique<Html2TextTool>(); },
        [flags](BatchTool& tool) {
            // The cast holds because the factory above makes an Html2TextTool.
            Html2TextOptions& o = static_cast<Html2TextTool&>(tool).options;
            // Two opposite flags write one bool. Their order here does not matter, as excludes()
            // rejects a command line with both.
            IfGiven(flags->linkAddresses, o.linkAddresses, true);
            IfGiven(flags->noLinkAddresses, o.linkAddresses, false);
            IfGiven(flags->newFiles, o.newFiles, true);
            IfGiven(flags->inPlace, o.newFiles, false);
        });
    CLI::App* sub = command->sub();
    sub->footer("Prints the path of each text written.");
    flags->linkAddresses =
        sub->add_flag("--link-addresses")->description("Type link addresses after links (default)");
    // Added after --link-addresses, whose pointer excludes() needs.
    flags->noLinkAddresses = sub->add_flag("--no-link-addresses")
                                 ->description("Keep the links' own text")
                                 ->excludes(flags->linkAddresses);
    flags->newFiles = sub->add_flag("--new-files")
                          ->description(
                              "Write each text to a new file with the extension .txt "
                              "(default)");
    // Likewise needs newFiles set first.
    flags->inPlace = sub->add_flag("--in-place")
                         ->description(
                             "Write the text over the page, which then takes the "
                             "extension .txt unless that name is taken")
                         ->excludes(flags->newFiles);
}

}  // namespace qv::cli
