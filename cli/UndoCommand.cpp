// `quorvane-cli undo`: brings back what a kept run changed, lists the kept runs, forgets them.
#include <unistd.h>

#include <iostream>

#include "cli/CommandRegistry.h"
#include "cli/ToolCommand.h"
#include "core/AppPaths.h"
#include "core/Batch.h"
#include "core/BatchReport.h"
#include "core/IniFile.h"
#include "core/Undo.h"
#include "core/UndoRun.h"

namespace qv::cli {
namespace {

// Puts the undo subcommand on the command line and carries out what its options ask for. The
// callback builds an UndoPolicy from the settings file and passes it to List, Purge or Undo, whose
// ExitStatus goes to ctx.Exit. The listing is written to standard output, while messages and the
// report of an undo go to standard error, so a listing can be piped without them.
ExitStatus List(const UndoPolicy& policy) {
    const std::vector<KeptRun> runs = KeptRuns(policy);
    if (runs.empty()) {
        std::cerr << "No runs are kept for undo.\n";
        return ExitStatus::NothingToDo;
    }
    for (const KeptRun& run : runs) {
        // Five fields parted by tabs, and a sixth only for a run undone already, so a reader of
        // these lines must accept both lengths.
        std::string line = run.name + '\t' + RunTimeText(run.time) + '\t';
        AppendLineEscaped(line, run.tool);
        line += '\t' + std::to_string(run.files) + (run.files == 1 ? " file" : " files") + '\t' +
                SpaceText(run.bytes);
        if (!run.undoneBy.empty())
            line += "\tundone by " + run.undoneBy;
        std::cout << line << '\n';
    }
    return ExitStatus::Done;
}

// An empty name means all kept runs. That form ends with Done even when none is kept, whereas a
// name that ForgetRun does not find gives NothingToDo.
ExitStatus Purge(const UndoPolicy& policy, const std::string& name) {
    if (!name.empty()) {
        if (ForgetRun(policy, name))
            return ExitStatus::Done;
        std::cerr << "No run named " << name << " is kept.\n";
        return ExitStatus::NothingToDo;
    }
    for (const KeptRun& run : KeptRuns(policy))
        ForgetRun(policy, run.name);
    return ExitStatus::Done;
}

ExitStatus Undo(const UndoPolicy& policy, std::string name) {
    if (name.empty()) {
        // An undo ended early is finished first; else the last run not undone already (an
        // undo of it is a run of its own).
        name = RunToUndo(KeptRuns(policy));
        if (name.empty()) {
            std::cerr << "No runs are kept for undo.\n";
            return ExitStatus::NothingToDo;
        }
    }
    UndoResult result;
    {
        // The inner block ends the CliRun before anything is reported: by then the signals act as
        // before again and the progress display is over. The bar is drawn only when standard error
        // is a terminal.
        CliRun run(isatty(STDERR_FILENO), false);
        result = UndoKeptRun(policy, name, &run.control(), &run.events());
    }
    // Tested before found, so a run that is busy or undone already gets its own notices rather
    // than the message that no such run is kept.
    if (result.busy || !result.undoneBy.empty()) {
        for (const std::string& notice : result.notices)
            std::cerr << LineShown(notice) << '\n';
        if (!result.busy)
            std::cerr << "To undo that: quorvane-cli undo " << result.undoneBy << '\n';
        return result.busy ? ExitStatus::RunError : ExitStatus::NothingToDo;
    }
    if (!result.found) {
        std::cerr << "No run named " << name << " is kept.\n";
        return ExitStatus::NothingToDo;
    }
    for (const auto& [path, reason] : result.leftAlone) {
        std::string line = "failed: ";
        AppendLineEscaped(line, path);
        std::cerr << line << ": " << LineShown(reason) << '\n';
    }
    for (const std::string& notice : result.notices)
        std::cerr << LineShown(notice) << '\n';
    std::cerr << UndoneLine(result, TextsInUse(IniFile(SettingsPath()))) << " (" << name << ")";
    if (!result.undoRun.empty())
        std::cerr << "; to undo this: quorvane-cli undo " << result.undoRun;
    std::cerr << '\n';
    // Tested before leftAlone: an undo stopped by Ctrl+C (signal 2) ends with 128 + 2 = 130 even
    // if some files were left alone.
    if (result.stopped) {
        std::cerr << "Stopped before its end: plain undo finishes it.\n";
        return CliRun::StoppedStatus();
    }
    return result.leftAlone.empty() ? ExitStatus::Done : ExitStatus::SomeFailed;
}

void AddUndoCommand(CLI::App& app, Context& ctx) {
    struct Options {
        std::string run;
        bool list = false;
        bool purge = false;
    };
    // Shared because the parser writes into these fields, and the callback reads them, after this
    // function has returned; the callback's copy keeps them alive.
    auto opts = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand(
        "undo", "Bring back what a run changed (the last run, or the one named)");
    sub->add_option("RUN", opts->run, "A kept run, as --list names it")->type_name("RUN");
    auto* list = sub->add_flag("--list", opts->list,
                               "List the kept runs, newest first: run, time, tool, files, space");
    auto* purge =
        sub->add_flag("--purge", opts->purge, "Forget the kept run named, or all of them");
    list->excludes(purge);
    sub->footer(
        "A file is brought back only when it is still as the run left it; one changed since is "
        "left alone and named (exit 4). An undo is kept as a run of its own, so it can be "
        "undone. Without RUN, an undo that was ended early (killed) is finished first. A run "
        "being undone, or still being made, by another process is left alone (exit 1); a run "
        "undone already is not undone again (exit 3).\n" +
        ExitStatusHelp());
    // The settings are read here, not at registration, so the policy is made only when undo is the
    // command run.
    sub->callback([opts, &ctx] {
        const UndoPolicy policy = UndoPolicy::FromSettings(IniFile(SettingsPath()));
        if (opts->list) {
            if (!opts->run.empty()) {
                std::cerr << "--list takes no RUN.\n";
                ctx.Exit(ExitStatus::Usage);
                return;
            }
            ctx.Exit(List(policy));
        } else if (opts->purge) {
            ctx.Exit(Purge(policy, opts->run));
        } else {
            ctx.Exit(Undo(policy, opts->run));
        }
    });
}

// Built during static initialisation, so the command is registered before main calls
// AddRegisteredCommands.
const CommandRegistrar registrar{"undo", AddUndoCommand};

}  // namespace
}  // namespace qv::cli
