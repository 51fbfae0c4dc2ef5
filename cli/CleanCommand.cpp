// `quorvane-cli clean`: the cleaner and replacer without its window, on the same passes.

#include <memory>

#include "cli/ToolCommand.h"
#include "tools/text/CleanRepl.h"

namespace qv::cli {

// Registers the clean subcommand and translates its command line into CleanReplOptions. The
// options are declared at the end, after the ToolCommand that supplies the subcommand, while the
// callback given to that ToolCommand reads their results later. Both sides meet in one shared
// Flags object: parsing fills its strings, and its option handles let the callback tell which
// switches to apply. The callback therefore must not run before this function has finished, as
// until then the handles are null.
void AddCleanCommand(CLI::App& app, Context& ctx) {
    struct Flags {
        std::string pass = "common";
        std::string start, end, replacement;
        CLI::Option *passOpt = nullptr, *remove = nullptr, *leave = nullptr;
        CLI::Option *startOpt = nullptr, *fromBeginning = nullptr, *fromBody = nullptr;
        CLI::Option *endOpt = nullptr, *toEnd = nullptr, *toBodyEnd = nullptr;
        CLI::Option *inclusive = nullptr, *replaceOpt = nullptr, *replaceAll = nullptr;
        CLI::Option *images = nullptr, *scripts = nullptr, *minorTags = nullptr,
                    *optimize = nullptr;
        CLI::Option *doubleSpaces = nullptr, *finalSpaces = nullptr, *trimEof = nullptr,
                    *emptyLines = nullptr;
    };
    // Shared ownership, because the callback and the string references handed to the parser are
    // used after this function returns. The callback's copy of the pointer keeps the object alive.
    auto flags = std::make_shared<Flags>();
    // The callback installed by the command refers to it: it lives as long as the program.
    static std::unique_ptr<ToolCommand> command;
    command = std::make_unique<ToolCommand>(
        app, ctx, "clean",
        "Remove, leave or replace a marked range, clean up HTML, or tidy spaces and empty "
        "lines, in place",
        true, [] { return std::make_unique<CleanRepl>(); },
        [flags](BatchTool& tool) {
            // The cast holds because the factory passed just above creates a CleanRepl.
            CleanReplOptions& o = static_cast<CleanRepl&>(tool).options;
            const Flags& f = *flags;
            // Set without IfGiven, since the string starts as "common" and so has a value even
            // without --pass. Anything but "html" and "advanced" falls through to Common; the
            // IsMember check on the option rejects other words before that.
            o.pass = f.pass == "html"       ? CleanPass::Html
                     : f.pass == "advanced" ? CleanPass::Advanced
                                            : CleanPass::Common;
            // --remove and --leave write the same field with opposite values. They exclude each
            // other at parsing, so the order of these two lines does not matter.
            IfGiven(f.remove, o.remove, true);
            IfGiven(f.leave, o.remove, false);
            IfGiven(f.startOpt, o.startMarker, UnescapeText(f.start));
            IfGiven(f.fromBeginning, o.fromBeginning, true);
            IfGiven(f.fromBody, o.fromBodyStart, true);
            IfGiven(f.endOpt, o.endMarker, UnescapeText(f.end));
            IfGiven(f.toEnd, o.toEnd, true);
            IfGiven(f.toBodyEnd, o.toBodyEnd, true);
            IfGiven(f.inclusive, o.inclusive, true);
            IfGiven(f.replaceOpt, o.replacement, UnescapeText(f.replacement));
            IfGiven(f.replaceAll, o.replaceAll, true);
            IfGiven(f.images, o.images, true);
            IfGiven(f.scripts, o.scripts, true);
            IfGiven(f.minorTags, o.minorTags, true);
            IfGiven(f.optimize, o.optimize, true);
            IfGiven(f.doubleSpaces, o.doubleSpaces, true);
            IfGiven(f.finalSpaces, o.finalSpaces, true);
            IfGiven(f.trimEof, o.trimEndOfFile, true);
            IfGiven(f.emptyLines, o.emptyLines, true);
        });
    CLI::App* sub = command->sub();
    // The backslashes are escaped for C++ as well: the four before "for a backslash" print as two,
    // which is what the user types for one.
    sub->footer(
        "TEXT: \\n stands for a line break (CR LF), \\t for a tab, \\\\ for a backslash. "
        "Flags of the passes not chosen are accepted and ignored.");
    // The same object the callback holds, not a copy: values parsed into f.start or f.end are what
    // the callback reads.
    Flags& f = *flags;
    f.passOpt = sub->add_option("--pass", f.pass, "The pass: common (default), html or advanced")
                    ->check(CLI::IsMember({"common", "html", "advanced"}))
                    ->type_name("common|html|advanced");

    // Declared before --leave, whose excludes() needs this handle to be set already. The same
    // order is kept for the start and end options below.
    f.remove =
        sub->add_flag("--remove")->description("remove the range (default)")->group("common");
    f.leave = sub->add_flag("--leave")
                  ->description("keep only the range")
                  ->group("common")
                  ->excludes(f.remove);
    f.startOpt =
        sub->add_option("--start", f.start, "the start marker")->type_name("TEXT")->group("common");
    f.fromBeginning = sub->add_flag("--from-beginning")
                          ->description("the range starts at the beginning")
                          ->group("common")
                          ->excludes(f.startOpt);
    // With the exclusion on --from-beginning, this makes --start, --from-beginning and --from-body
    // mutually exclusive in every pair, so at most one of them sets the start of the range.
    f.fromBody = sub->add_flag("--from-body")
                     ->description(
                         "the range starts after the opening body tag "
                         "(From the beginning of HTML)")
                     ->group("common")
                     ->excludes(f.startOpt)
                     ->excludes(f.fromBeginning);
    f.endOpt = sub->add_option("--end", f.end,
                               "the end marker (empty: the start marker "
                               "alone)")
                   ->type_name("TEXT")
                   ->group("common");
    f.toEnd = sub->add_flag("--to-end")
                  ->description("the range ends before the final line break")
                  ->group("common")
                  ->excludes(f.endOpt);
    // The end of the range follows the same pattern: at most one of --end, --to-end and
    // --to-body-end is accepted.
    f.toBodyEnd = sub->add_flag("--to-body-end")
                      ->description(
                          "the range ends before the closing body tag (To the end "
                          "of HTML)")
                      ->group("common")
                      ->excludes(f.endOpt)
                      ->excludes(f.toEnd);
    f.inclusive = sub->add_flag("--inclusive")
                      ->description("the markers belong to the range")
                      ->group("common");
    f.replaceOpt = sub->add_option("--replace", f.replacement, "the replacement")
                       ->type_name("TEXT")
                       ->group("common");
    f.replaceAll = sub->add_flag("--replace-all")
                       ->description("every range, not only the first")
                       ->group("common");

    // group() only sets the heading in the help. Nothing ties these flags to --pass html, so
    // --images with the common pass still parses and sets o.images.
    f.images = sub->add_flag("--images")->description("remove all images")->group("html");
    f.scripts = sub->add_flag("--scripts")->description("remove all scripts")->group("html");
    f.minorTags = sub->add_flag("--minor-tags")
                      ->description(
                          "remove meta tags, comments and document "
                          "types")
                      ->group("html");
    f.optimize =
        sub->add_flag("--optimize")->description("join white space outside <pre>")->group("html");

    f.doubleSpaces =
        sub->add_flag("--double-spaces")->description("remove double spaces")->group("advanced");
    f.finalSpaces = sub->add_flag("--final-spaces")
                        ->description("trim spaces at the ends of lines")
                        ->group("advanced");
    f.trimEof = sub->add_flag("--trim-eof")
                    ->description("trim spaces and empty lines at the end")
                    ->group("advanced");
    f.emptyLines =
        sub->add_flag("--empty-lines")->description("remove empty lines")->group("advanced");
}

}  // namespace qv::cli
