// What a command of quorvane-cli includes: the registry it adds itself to, and the
// context through which it sets the exit status.
#pragma once

#include "cli/CommandRegistry.h"

namespace qv::cli {

// Registered in main.cpp until its own file registers it.
void AddTagsCommand(CLI::App& app, Context& ctx);

}  // namespace qv::cli
