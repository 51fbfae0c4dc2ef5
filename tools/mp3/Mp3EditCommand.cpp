// `quorvane-cli mp3edit`: the MP3 tag editor without its window. Its defaults are the
// window's except two that change data no flag named: "Uppercase first characters" and
// "Only if need" are off unless asked for (or stored in the --settings file). Asked for, the
// capitalisation applies to the values given by the flags too.
#include "cli/ToolCommand.h"
#include "tools/mp3/Mp3Edit.h"

namespace qv::cli {
namespace {

std::function<void(Mp3EditOptions&)> AddEditorFlags(CLI::App& command) {
    auto genre = std::make_shared<std::string>();
    CLI::Option* genreFlag =
        command
            .add_option(FieldInfo(FieldId::Genre).flag, *genre,
                        "current (default: each file keeps its genre), none (clear it), or a "
                        "genre name (the list entry spelled exactly so, else free text)")
            ->type_name("current|none|NAME")
            ->group("Values");
    CLI::Option* upper = command.add_flag("--uppercase-first")
                             ->description(
                                 "capitalise the first letter of every word of "
                                 "title, artist and album")
                             ->group("Values");
    CLI::Option* need = command.add_flag("--id3v2-only-if-need")
                            ->description(
                                "write ID3v2 only when the values do not fit into "
                                "ID3v1, and remove it otherwise")
                            ->group("ID3v2");
    CLI::App* app = &command;
    return [=](Mp3EditOptions& o) {
        if (app->get_option("--settings")->count() == 0) {
            o.upperFirst = false;
            o.id3v2OnlyIfNeed = false;
        }
        if (upper->count() > 0)
            o.upperFirst = true;
        if (need->count() > 0)
            o.id3v2OnlyIfNeed = true;
        if (app->get_option("--from-file-name")->count() > 0)
            o.useFileName = true;
        if (app->get_option("--from-dir-name")->count() > 0)
            o.useDirName = true;
        if (genreFlag->count() > 0) {
            if (*genre == "current") {
                o.genreId = kGenreCurrent;
            } else if (*genre == "none") {
                o.genreId = kGenreNone;
            } else {
                o.genreId = GenrePosition(*genre);
                o.genreText = *genre;
            }
        }
    };
}

const ToolCommandRegistrar<Mp3Edit> registrar{{
    .name = "mp3edit",
    .help = "Write, copy and remove the ID3v1 and ID3v2 tags of MP3 files and of the MP3 "
            "entries of .m3u playlists",
    .footer = "A value left out keeps each file's current value; a single blank clears it. A "
              "new ID3v2 tag that fits into the space of the file's old one is written there "
              "and the audio is not touched; --rebuild always rewrites the whole file.",
    .extraFlags = AddEditorFlags,
}};

}  // namespace
}  // namespace qv::cli
