// The subcommands of quorvane-cli. Each Add*Command registers its subcommand on the app;
// the callback it installs runs the command and stores the process's exit status in
// ctx.exitCode (0 done, 1 run ended by an error, 2 usage, 3 nothing to do, 4 some failed).
#pragma once

#include <CLI/CLI.hpp>

namespace qv::cli {

struct Context {
    int exitCode = 0;
};

void AddSearchCommand(CLI::App& app, Context& ctx);
void AddCleanCommand(CLI::App& app, Context& ctx);
void AddTagsCommand(CLI::App& app, Context& ctx);
void AddHtml2TextCommand(CLI::App& app, Context& ctx);
void AddText2HtmlCommand(CLI::App& app, Context& ctx);

}  // namespace qv::cli
