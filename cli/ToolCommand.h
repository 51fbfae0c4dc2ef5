// What every tool command of quorvane-cli shares: the selected-file list from PATHs and
// --files-from, options from --settings overridden by flags, --dry-run (and --diff), --quiet, the
// progress display, Ctrl+C as Stop, and the exit status of the run. The tool's own flags
// and their help are made from its options table; a command's file only names the tool,
// its help texts and any flag the table does not hold, and registers the command:
//
//     const ToolCommandRegistrar<Html2TextTool> registrar{{
//         .name = "html2text",
//         .help = "Turn HTML pages into plain text (.txt files or in place)",
//         .footer = "Prints the path of each text written.",
//     }};
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cli/CommandRegistry.h"
#include "core/Batch.h"
#include "core/OptionTable.h"

namespace qv::cli {

// Multi-line texts on the command line: "\n" is a line break (CR LF), "\t" a tab and
// "\\" a backslash; every other character stands for itself.
std::string UnescapeText(std::string_view text);

// The message texts of the language the settings name, as the windows show them.
LanguageTexts TextsInUse(const IniFile& settings);

// The largest list of files --files-from reads.
inline constexpr std::size_t kMaxListBytes = std::size_t{512} << 20;

// A command line that cannot be used as given: its message, and exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The lines of a list file the user named (FILE, or standard input for "-"), each ended by
// separator (the last one may lack it). A file that cannot be used is a UsageError that
// names it as what ("file list").
std::vector<std::string> ReadListLines(const std::string& file, const char* what, char separator);

// Reads the selected-file list: PATHs, then the paths of FILE (or standard input for "-"),
// one per line, or each ended by a NUL byte when nulSeparated. A list file that is missing,
// no regular file, too large or (read by lines) holding a NUL byte is a UsageError.
std::vector<std::string> ReadFileList(const std::vector<std::string>& paths,
                                      const std::string& filesFrom, bool nulSeparated = false);

// ---- The tool's flags from its options table ----

// One row of an options table as the command line sees it.
struct FlagRow {
    enum class Kind { Bool, Int, Text } kind;
    const char* flag;
    const char* help;
    const char* offFlag;
    const char* offHelp;
    const char* valueName;
    const char* group;
    std::vector<std::string> excludes;
    bool defaultOn = false;      // a bool's default
    std::string defaultValue{};  // an int's or a text's default, as the help shows it
};

// The flags given for one row. They are kept apart from the options until the run, since
// --settings is loaded first and the flags then override it.
struct GivenFlag {
    CLI::Option* on = nullptr;   // the row's flag
    CLI::Option* off = nullptr;  // a bool's off flag
    std::string text;
    int number = 0;
};

// Adds the flags of the rows to the command, with their help ("(default)" marks the
// default choice). given has one entry per row and must not move afterwards: the
// parser writes into it.
void AddFlags(CLI::App& command, const std::vector<FlagRow>& rows, std::vector<GivenFlag>& given);

template <class Options>
std::vector<FlagRow> FlagRows(const OptionTable<Options>& table) {
    const Options defaults{};
    std::vector<FlagRow> rows;
    for (const OptionRow<Options>& row : table.rows) {
        FlagRow r{.kind = FlagRow::Kind::Bool,
                  .flag = row.flag,
                  .help = row.help,
                  .offFlag = row.offFlag,
                  .offHelp = row.offHelp,
                  .valueName = row.valueName,
                  .group = row.group,
                  .excludes = row.ExcludedFlags()};
        VisitMember(row, [&](auto member) {
            using T = std::remove_cvref_t<decltype(defaults.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                r.defaultOn = defaults.*member;
            } else if constexpr (std::is_same_v<T, int>) {
                r.kind = FlagRow::Kind::Int;
                r.defaultValue = std::to_string(defaults.*member);
            } else {
                r.kind = FlagRow::Kind::Text;
                r.defaultValue = defaults.*member;
            }
        });
        rows.push_back(std::move(r));
    }
    return rows;
}

// Copies the flags given on the command line into the options.
template <class Options>
void ApplyFlags(const OptionTable<Options>& table, const std::vector<GivenFlag>& given,
                Options& options) {
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const OptionRow<Options>& row = table.rows[i];
        const GivenFlag& g = given[i];
        VisitMember(row, [&](auto member) {
            auto& value = options.*member;
            using T = std::remove_cvref_t<decltype(value)>;
            if (!g.on || g.on->count() == 0) {
                if constexpr (std::is_same_v<T, bool>) {
                    if (g.off && g.off->count() > 0)
                        value = false;
                }
                return;
            }
            if constexpr (std::is_same_v<T, bool>)
                value = true;
            else if constexpr (std::is_same_v<T, int>)
                value = g.number;
            else
                value = row.escapes ? UnescapeText(g.text) : g.text;
        });
    }
}

// Whether some text of the table takes the escapes (the help then explains them).
template <class Options>
bool TakesEscapes(const OptionTable<Options>& table) {
    for (const OptionRow<Options>& row : table.rows) {
        if (row.escapes && row.flag)
            return true;
    }
    return false;
}

// A run on the command line, for as long as this lives: Ctrl+C, a terminal hang-up and a
// polite kill (and output that cannot be written) ask it to stop after the change in hand,
// as the Stop button does; with showProgress, a progress bar is drawn on standard error.
class CliRun {
  public:
    CliRun(bool showProgress, bool recordLines);
    ~CliRun();  // the signals act as before again
    CliRun(const CliRun&) = delete;
    CliRun& operator=(const CliRun&) = delete;
    RunControl& control();
    BatchEvents& events();
    // The exit status of a run that a signal stopped (128 + its number, as shells report it).
    static ExitStatus StoppedStatus();
    // Whether standard output could not be written.
    static bool OutputFailed();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---- The command ----

// The common part of every tool command, whatever the tool.
class ToolCommand {
  public:
    using MakeTool = std::function<std::unique_ptr<BatchTool>()>;
    struct Texts {
        const char* name;
        const char* help;
        const char* footer;  // may be null
        bool escapes;        // the help explains the escapes of multi-line texts
        const char* section;
        bool recordLines;  // see ToolCommandSpec::recordLines
        bool diffs;        // see ToolCommandSpec::diffs
    };
    // Adds the subcommand with the common options; the tool's own flags are added to
    // command() by the caller, and applyFlags copies them into the tool's options.
    ToolCommand(CLI::App& app, const Texts& texts, bool writesFiles, MakeTool makeTool);

    CLI::App& command() const { return *command_; }
    // Makes the tool, loads --settings, applies the flags and runs the batch.
    ExitStatus Run() const;

    std::function<void(BatchTool&)> applyFlags;

  private:
    CLI::App* command_;
    MakeTool makeTool_;
    std::vector<std::string> paths_;
    std::string filesFrom_;
    std::string settings_;
    bool nulSeparated_ = false;
    bool dryRun_ = false;
    bool noUndo_ = false;
    bool diff_ = false;
    bool diffsShown_ = false;  // the command takes --diff
    bool quiet_ = false;
    bool recordLines_ = false;
};

// What a tool's command has of its own.
template <class Tool>
struct ToolCommandSpec {
    using Options = std::remove_cvref_t<decltype(std::declval<Tool&>().options)>;
    const char* name;
    const char* help;
    const char* footer = nullptr;  // said after the flags
    bool writesFiles = true;       // the command takes --dry-run
    // Each output line is the record of a change made (a rename's old and new path, which
    // an undo reads back): it is written out before the next file is worked on, and a run
    // whose standard output fails stops there, so at most one change lacks its line.
    bool recordLines = false;
    // The tool rewrites text (through core/Converted.h): with --dry-run, --diff shows each
    // change as a unified diff.
    bool diffs = false;
    // Flags the options table does not hold (the cleaner's pass): adds them to the
    // command and returns what applies them, after the table's flags.
    std::function<std::function<void(Options&)>(CLI::App&)> extraFlags = nullptr;
};

template <class Tool>
void AddToolCommand(CLI::App& app, Context& ctx, const ToolCommandSpec<Tool>& spec) {
    using Options = typename ToolCommandSpec<Tool>::Options;
    const OptionTable<Options>& table = Options::Table();
    const ToolCommand::Texts texts{spec.name,           spec.help,     spec.footer,
                                   TakesEscapes(table), table.section, spec.recordLines,
                                   spec.diffs};
    auto command = std::make_shared<ToolCommand>(app, texts, spec.writesFiles,
                                                 [] { return std::make_unique<Tool>(); });
    auto given = std::make_shared<std::vector<GivenFlag>>(table.rows.size());
    AddFlags(command->command(), FlagRows(table), *given);
    std::function<void(Options&)> extra;
    if (spec.extraFlags)
        extra = spec.extraFlags(command->command());
    command->applyFlags = [&table, given, extra](BatchTool& tool) {
        Options& options = static_cast<Tool&>(tool).options;
        ApplyFlags(table, *given, options);
        if (extra)
            extra(options);
    };
    // The subcommand, and so the app, keeps the command alive.
    command->command().callback([command, &ctx] { ctx.Exit(command->Run()); });
}

// Registers a tool's command (a static object in the command's file).
template <class Tool>
class ToolCommandRegistrar {
  public:
    explicit ToolCommandRegistrar(ToolCommandSpec<Tool> spec)
        : registrar_(spec.name,
                     [spec](CLI::App& app, Context& ctx) { AddToolCommand(app, ctx, spec); }) {}

  private:
    CommandRegistrar registrar_;
};

}  // namespace qv::cli
