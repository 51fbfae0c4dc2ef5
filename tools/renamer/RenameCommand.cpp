// `quorvane-cli rename`: new names from a template, as the window "Renamer" gives them, and
// `--undo` to take back a run from the lines it printed.
#include <memory>

#include "cli/ToolCommand.h"
#include "tools/renamer/Renamer.h"

namespace qv::cli {
namespace {

// The renames of an earlier run, from its output lines (FILE, or standard input for "-").
std::vector<PlannedAction> ReadRenames(const std::string& list) {
    const std::vector<std::string> lines = ReadListLines(list, "list of renames", '\n');
    std::vector<PlannedAction> steps;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        // A list saved with CR LF line ends reads the same: a CR in a path is written "\r".
        std::string_view line = lines[number - 1];
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::optional<PlannedAction> step = ParseActionLine(line);
        if (!step)
            throw UsageError("Line " + std::to_string(number) + " of " + list +
                             " is not an old path, a tab and a new path.");
        steps.push_back(std::move(*step));
    }
    return steps;
}

// The flags with two values (the delimiter pairs, the conversion) and --undo.
std::function<void(RenamerOptions&)> AddRenameFlags(CLI::App& command) {
    struct Given {
        std::vector<std::string> between4, between5, convert;
        std::string undo;
    };
    auto given = std::make_shared<Given>();
    command
        .add_option("--between4", given->between4,
                    "%%4 gives the text between OPEN and CLOSE (ignoring case)")
        ->expected(2)
        ->allow_extra_args(false)
        ->type_name("OPEN CLOSE");
    command
        .add_option("--between5", given->between5,
                    "%%5 gives the text between OPEN and CLOSE (ignoring case)")
        ->expected(2)
        ->allow_extra_args(false)
        ->type_name("OPEN CLOSE");
    command
        .add_option("--convert", given->convert,
                    "Replace FROM by TO in the names, ignoring case (TO may be empty)")
        ->expected(2)
        ->allow_extra_args(false)
        ->type_name("FROM TO");
    command
        .add_option("--undo", given->undo,
                    "Take back the renames listed in LIST (lines this command printed; - = "
                    "stdin): each new path back to its old path, last line first")
        ->type_name("LIST")
        ->excludes(command.get_option("PATH"))
        ->excludes(command.get_option("--files-from"));
    return [given](RenamerOptions& o) {
        if (given->between4.size() == 2) {
            o.opening4 = UnescapeText(given->between4[0]);
            o.closing4 = UnescapeText(given->between4[1]);
        }
        if (given->between5.size() == 2) {
            o.opening5 = UnescapeText(given->between5[0]);
            o.closing5 = UnescapeText(given->between5[1]);
        }
        if (given->convert.size() == 2) {
            o.convertFrom = given->convert[0];
            o.convertTo = given->convert[1];
        }
        if (!given->undo.empty())
            o.undo = ReadRenames(given->undo);
    };
}

const ToolCommandRegistrar<Renamer> registrar{{
    .name = "rename",
    .help = "Give the files new names from a template, in their own folders",
    .footer =
        "In OPEN and CLOSE \\n stands for a line break (CR LF), \\t for a tab, \\\\ for a "
        "backslash. Prints one line per file renamed: the old path, a tab, the new path (a tab, a "
        "line break or a backslash in a path is written \\t, \\n, \\r or \\\\, any other control "
        "character \\xHH). A rename "
        "never replaces a file: a taken name gets a suffix \" [n]\".",
    .recordLines = true,
    .extraFlags = AddRenameFlags,
}};

}  // namespace
}  // namespace qv::cli
