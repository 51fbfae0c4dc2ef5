// quorvane-cli: runs the workbench's tools without windows.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/Commands.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFile.h"

int main(int argc, char** argv) {
    CLI::App app{"Quorvane command line: runs the workbench's tools over files without windows.",
                 "quorvane-cli"};
    app.set_version_flag("--version", "quorvane-cli 1.27");
    app.require_subcommand(0, 1);
    // The settings file and the locale choose the code page; --codepage overrides them as
    // soon as it is parsed, which is before any command runs.
    qv::ChooseCodePage(qv::IniFile(qv::SettingsPath()).ReadString("main", "CodePage", ""));
    app.add_option_function<std::string>(
           "--codepage", [](const std::string& name) { qv::SetCodePage(*qv::ParseCodePage(name)); },
           "Text rules for file contents and names (default: the locale's)")
        ->check(CLI::IsMember({"utf-8", "cp1252"}, CLI::ignore_case))
        ->type_name("utf-8|cp1252");
    app.footer(
        "Exit status: 0 done, 1 run ended by an error, 2 usage error, 3 nothing to do, "
        "4 some files failed.");

    qv::cli::Context ctx;
    qv::cli::AddSearchCommand(app, ctx);
    qv::cli::AddCleanCommand(app, ctx);
    qv::cli::AddHtml2TextCommand(app, ctx);
    qv::cli::AddText2HtmlCommand(app, ctx);
    qv::cli::AddTagsCommand(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return e.get_exit_code() == 0 ? 0 : (rc == 0 ? 0 : 2);
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    return ctx.exitCode;
}
