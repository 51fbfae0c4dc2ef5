// `quorvane-cli search`: the main window's file search, printed one path per line.
#include <iostream>

#include "cli/CommandRegistry.h"
#include "core/FileOps.h"
#include "core/Search.h"
#include "core/ShortDate.h"

namespace qv::cli {
namespace {

// Declares the subcommand and its options. The search itself runs in the callback, once parsing
// has filled the options in.
void AddSearchCommand(CLI::App& app, Context& ctx) {
    struct Options {
        std::vector<std::string> folders;
        std::string ext = "*";
        bool noSubfolders = false;
        bool longForm = false;
        bool null = false;
    };
    // The parser writes into this struct after the function has returned, so it lives on the heap
    // and the callback's copy of the pointer keeps it alive.
    auto opts = std::make_shared<Options>();
    CLI::App* sub =
        app.add_subcommand("search", "Search folders for files, as the main window does");
    sub->add_option("FOLDER", opts->folders, "Checked folder entries")->required();
    sub->add_option("--ext", opts->ext, "Comma-separated checked extensions (default *)")
        ->type_name("LIST");
    sub->add_flag("--no-subfolders", opts->noSubfolders, "Do not include subfolders");
    sub->add_flag("--long", opts->longForm, "Print path, name, size and date separated by tabs");
    sub->add_flag("-0,--null", opts->null,
                  "End each path with a NUL byte instead of a line break (for xargs -0 and "
                  "--files-from with -0)");
    sub->callback([opts, &ctx] {
        std::vector<CheckedEntry> folders;
        for (const auto& f : opts->folders)
            folders.push_back({FolderEntry(f)});
        std::vector<CheckedEntry> exts;
        // Splits the list at commas and skips empty parts: "mp3,,wav" gives "mp3" from 0 to 3,
        // nothing at 4, then "wav" from 5 to 8. The next start, 9, is past the size of 8 and ends
        // the loop. Spaces stay part of an extension.
        for (std::size_t start = 0; start <= opts->ext.size();) {
            std::size_t comma = opts->ext.find(',', start);
            if (comma == std::string::npos)
                comma = opts->ext.size();
            if (comma > start)
                exts.push_back({opts->ext.substr(start, comma - start)});
            start = comma + 1;
        }
        RunControl run;
        const auto found = SearchFiles(folders, exts, !opts->noSubfolders, run);
        std::string out;
        for (const auto& path : found) {
            out += path;
            if (opts->longForm) {
                const FoundFile f = DescribeFile(path);
                // A file without a date still gets the tab before it, so the date column is there
                // but empty.
                out += '\t' + ExtractFileName(path) + '\t' + std::to_string(f.size) + '\t' +
                       (f.changed ? ShortDateString(*f.changed) : std::string());
            }
            out += opts->null ? '\0' : '\n';
            // Text is handed on once it passes 64 KiB, so a long result neither piles up in memory
            // nor costs a stream call per path.
            if (out.size() > (1 << 16)) {
                std::cout << out;
                out.clear();
            }
        }
        std::cout << out << std::flush;
        ctx.Exit(found.empty() ? ExitStatus::NothingToDo : ExitStatus::Done);
        if (found.empty())
            std::cerr << "No files found\n";
    });
}

const CommandRegistrar registrar{"search", AddSearchCommand};

}  // namespace
}  // namespace qv::cli
