// `quorvane-cli clean`: the cleaner and replacer without its window, on the same passes.
#include "cli/ToolCommand.h"
#include "tools/text/CleanRepl.h"

namespace qv::cli {
namespace {

// The pass is chosen afresh at each opening of the window, so it is no stored option.
std::function<void(CleanReplOptions&)> AddPassFlag(CLI::App& command) {
    auto pass = std::make_shared<std::string>("common");
    command.add_option("--pass", *pass, "The pass: common (default), html or advanced")
        ->check(CLI::IsMember({"common", "html", "advanced"}))
        ->type_name("common|html|advanced");
    return [pass](CleanReplOptions& o) {
        o.pass = *pass == "html"       ? CleanPass::Html
                 : *pass == "advanced" ? CleanPass::Advanced
                                       : CleanPass::Common;
    };
}

const ToolCommandRegistrar<CleanRepl> registrar{{
    .name = "clean",
    .help = "Remove, leave or replace a marked range, clean up HTML, or tidy spaces and empty "
            "lines, in place",
    .footer = "Flags of the passes not chosen are accepted and ignored.",
    .diffs = true,
    .extraFlags = AddPassFlag,
}};

}  // namespace
}  // namespace qv::cli
