// The manual pages of quorvane and quorvane-cli and the bash completion of quorvane-cli,
// made from the command definitions that print --help, so they never disagree with it.
// The build writes them with the hidden option "quorvane-cli --generate WHAT".
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qv::cli {

// The page of quorvane-cli: its options, every command with its options, the exit statuses.
std::string CliManPage(const CLI::App& app);
// The page of the window program; it lists the commands of app as the tools' command lines.
std::string GuiManPage(const CLI::App& app);
// A bash script that completes the commands, the flags and the flags' choices of app.
std::string BashCompletion(const CLI::App& app);

// Adds the hidden option --generate to app: "quorvane-cli.1", "quorvane.1" or
// "bash-completion". After the parse, Generated gives what it asked for ("" when not given).
class ManualOption {
  public:
    explicit ManualOption(CLI::App& app);
    bool Given() const { return !what_.empty(); }
    std::string Generated(const CLI::App& app) const;

  private:
    std::string what_;
};

}  // namespace qv::cli
