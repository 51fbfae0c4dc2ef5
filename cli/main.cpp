// quorvane-cli: runs the workbench's tools without windows.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/CommandRegistry.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Version.h"

int main(int argc, char** argv) {
    CLI::App app{"Quorvane command line: runs the workbench's tools over files without windows.",
                 "quorvane-cli"};
    app.set_version_flag("--version", std::string("quorvane-cli ") + qv::kVersion);
    app.require_subcommand(0, 1);
    // The settings file and the locale choose the code page; --codepage overrides them as
    // soon as it is parsed, which is before any command runs.
    qv::ChooseCodePage(qv::IniFile(qv::SettingsPath()).ReadString("main", "CodePage", ""));
    app.add_option_function<std::string>(
           "--codepage", [](const std::string& name) { qv::SetCodePage(*qv::ParseCodePage(name)); },
           "Text rules for file contents and names (default: the locale's)")
        ->check(CLI::IsMember({"utf-8", "cp1252"}, CLI::ignore_case))
        ->type_name("utf-8|cp1252");
    // Subcommands copy the footer when they are added.
    app.footer(qv::cli::ExitStatusHelp());

    qv::cli::Context ctx;
    qv::cli::AddRegisteredCommands(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse too, with success.
        return app.exit(e) == 0 ? 0 : static_cast<int>(qv::cli::ExitStatus::Usage);
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    return ctx.exitCode;
}
