// quorvane-cli: runs the workbench's tools without windows.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "cli/CommandRegistry.h"
#include "cli/Manuals.h"
#include "core/AppPaths.h"
#include "core/AtomicFile.h"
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
    const qv::IniFile settings(qv::SettingsPath());
    if (settings.Problem() != qv::FileProblem::None &&
        settings.Problem() != qv::FileProblem::Missing) {
        std::cerr << qv::ProblemMessage("settings file", settings.Path().string(),
                                        settings.Problem(), qv::IniFile::kMaxBytes)
                  << '\n';
        return static_cast<int>(qv::cli::ExitStatus::Usage);
    }
    qv::ChooseCodePage(settings.ReadString("main", "CodePage", ""));
    // A write past the file-size limit fails and is reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The way of file systems that cannot make unnamed files (vfat, exFAT, NFS, CIFS), taken on
    // any file system: the kill tests try both.
    if (const char* named = std::getenv("QV_NAMED_TEMPORARIES"); named && *named == '1')
        qv::UseUnnamedTemporaries(false);
    app.add_option_function<std::string>(
           "--codepage", [](const std::string& name) { qv::SetCodePage(*qv::ParseCodePage(name)); },
           "Text rules for file contents and names (default: the locale's)")
        ->check(CLI::IsMember({"utf-8", "cp1252"}, CLI::ignore_case))
        ->type_name("utf-8|cp1252");
    // Subcommands copy the footer when they are added.
    app.footer(qv::cli::ExitStatusHelp());

    qv::cli::Context ctx;
    qv::cli::AddRegisteredCommands(app, ctx);
    // The build writes the manual pages and the completion with this hidden option.
    const qv::cli::ManualOption manual(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the parse too, with success.
        return app.exit(e) == 0 ? 0 : static_cast<int>(qv::cli::ExitStatus::Usage);
    } catch (const std::bad_alloc&) {
        // A search or a list too large for the memory: said, never an abort.
        std::cerr << "Out of memory.\n";
        return static_cast<int>(qv::cli::ExitStatus::RunError);
    }
    if (manual.Given())
        std::cout << manual.Generated(app);
    else if (app.get_subcommands().empty())
        std::cout << app.help();
    // Output that did not reach its file is a failure, never a success: a listing cut short
    // by a full disk must not look complete.
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "Cannot write to standard output.\n";
        return static_cast<int>(qv::cli::ExitStatus::RunError);
    }
    return ctx.exitCode;
}
