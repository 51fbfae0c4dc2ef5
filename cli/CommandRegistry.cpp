// The list the subcommands of quorvane-cli register themselves in.
#include "cli/CommandRegistry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::cli {
namespace {

struct Entry {
    std::string name;
    AddCommand add;
};

// Made on first use: the registrars run during static initialisation, in no set order.
std::vector<Entry>& Registered() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

CommandRegistrar::CommandRegistrar(std::string name, AddCommand add) {
    Registered().push_back({std::move(name), std::move(add)});
}

void AddRegisteredCommands(CLI::App& app, Context& ctx) {
    std::vector<Entry> entries = Registered();
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& e : entries)
        e.add(app, ctx);
}

}  // namespace qv::cli
