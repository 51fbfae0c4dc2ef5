// What every tool command of quorvane-cli shares: the selected-file list from PATHs and
// --files-from, options from --settings overridden by flags, --dry-run, --quiet, the
// progress display, Ctrl+C as Stop, and the exit status of the run.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/Batch.h"

namespace qv::cli {

// Multi-line texts on the command line: "\n" is a line break (CR LF), "\t" a tab and
// "\\" a backslash; every other character stands for itself.
std::string UnescapeText(std::string_view text);

class ToolCommand {
  public:
    // Adds the subcommand `name` with the common options. The tool's own flags are added
    // to sub() by the caller. makeTool creates the tool; applyFlags then copies the flags
    // that were given on the command line into its options (after --settings was loaded).
    using MakeTool = std::function<std::unique_ptr<BatchTool>()>;
    using ApplyFlags = std::function<void(BatchTool&)>;
    ToolCommand(CLI::App& app, Context& ctx, const std::string& name, const std::string& help,
                bool writesFiles, MakeTool makeTool, ApplyFlags applyFlags);

    CLI::App* sub() const { return sub_; }

  private:
    int Run();

    CLI::App* sub_;
    MakeTool makeTool_;
    ApplyFlags applyFlags_;
    std::vector<std::string> paths_;
    std::string filesFrom_;
    std::string settings_;
    bool dryRun_ = false;
    bool quiet_ = false;
};

// Given-on-the-command-line test for flags: copies value into field only when opt was used.
template <typename T>
void IfGiven(const CLI::Option* opt, T& field, const T& value) {
    if (opt && opt->count() > 0)
        field = value;
}

// Reads the selected-file list: PATHs, then the lines of FILE (or standard input for "-").
std::vector<std::string> ReadFileList(const std::vector<std::string>& paths,
                                      const std::string& filesFrom);

}  // namespace qv::cli
