// The subcommands of quorvane-cli register themselves: each command's file holds a static
// CommandRegistrar, and main adds every registered command, so a new command needs no
// line anywhere else. The command files are compiled into the executable itself (not a
// static library, whose unreferenced objects the linker would drop with their registrars).
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

#include "cli/ExitStatus.h"

namespace qv::cli {

// What the commands share with main: the process's exit status, set by the command run.
struct Context {
    int exitCode = 0;
    void Exit(ExitStatus status) { exitCode = static_cast<int>(status); }
};

// Adds a subcommand to the app; the callback it installs sets ctx's exit status.
using AddCommand = std::function<void(CLI::App& app, Context& ctx)>;

class CommandRegistrar {
  public:
    CommandRegistrar(std::string name, AddCommand add);
};

// Adds every registered command, in the order of their names.
void AddRegisteredCommands(CLI::App& app, Context& ctx);

}  // namespace qv::cli
