// The MP3 tag editor's work: the working list with its playlists, the values for each file
// (fields, genre choice, templates, then the file's own tags for what is still empty) and
// the writes, copies and removals of the two tags.
#include "tools/mp3/Mp3Edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/StrToInt.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/MPEGaudio.h"
#include "tools/mp3/NameTemplate.h"
#include "tools/mp3/TagFile.h"

namespace qv {
namespace {

// A field of a tag as a dry run shows it: its name and its text (empty when the tag lacks it,
// or when there is no tag).
struct ShownField {
    const char* name;
    std::string value;
};
using ShownFields = std::vector<ShownField>;

std::string TrackText(std::uint8_t track) {
    return track == 0 ? std::string() : std::to_string(track);
}

ShownFields FieldsOf(const TID3v2& t, bool present) {
    if (!present)
        return {};
    return {{"Title", t.Title()},     {"Artist", t.Artist()},          {"Album", t.Album()},
            {"Year", t.Year()},       {"Track", TrackText(t.Track())}, {"Genre", t.Genre()},
            {"Comment", t.Comment()}, {"Composer", t.Composer()},      {"Copyright", t.Copyright()},
            {"URL", t.Link()},        {"Encoded by", t.Encoder()}};
}

ShownFields FieldsOf(const TID3v1& t, bool present) {
    if (!present)
        return {};
    return {{"Title", t.Title()},    {"Artist", t.Artist()},          {"Album", t.Album()},
            {"Year", t.Year()},      {"Track", TrackText(t.Track())}, {"Genre", t.Genre()},
            {"Comment", t.Comment()}};
}

// The lines of a dry run for one tag: "  ID3v2 tag: none -> present" when the tag comes or
// goes, then "  ID3v2 Artist: old -> new" for each field whose text changes (the arrow is "→"
// in UTF-8). Values are escaped as output lines are, so a comment's line breaks stay in one line.
void ShowTagChanges(std::vector<std::string>& lines, const char* tag, const ShownFields& before,
                    const ShownFields& after) {
    const char* arrow = CurrentCodePage() == CodePage::Utf8 ? " \u2192 " : " -> ";
    const auto line = [&](const char* field, std::string_view old, std::string_view now) {
        std::string text = "  ";
        text += tag;
        text += ' ';
        text += field;
        text += ": ";
        AppendLineEscaped(text, old);
        text += arrow;
        AppendLineEscaped(text, now);
        lines.push_back(std::move(text));
    };
    if (before.empty() != after.empty())
        line("tag", before.empty() ? "none" : "present", after.empty() ? "none" : "present");
    const ShownFields& named = before.empty() ? after : before;
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string_view old = before.empty() ? std::string_view() : before[i].value;
        const std::string_view now = after.empty() ? std::string_view() : after[i].value;
        if (old != now)
            line(named[i].name, old, now);
    }
}

}  // namespace

const OptionTable<Mp3EditOptions>& Mp3EditOptions::Table() {
    using O = Mp3EditOptions;
    static const OptionTable<O> table{
        kMp3EditId,
        {
            // Not stored: the values typed afresh at every opening.
            {.member = &O::title,
             .flag = "--title",
             .help = "the title",
             .valueName = "T",
             .group = "Values"},
            {.member = &O::artist,
             .flag = "--artist",
             .help = "the artist",
             .valueName = "A",
             .group = "Values"},
            {.member = &O::album,
             .flag = "--album",
             .help = "the album",
             .valueName = "A",
             .group = "Values"},
            {.member = &O::year,
             .flag = "--year",
             .help = "the year",
             .valueName = "Y",
             .group = "Values"},
            {.member = &O::track,
             .flag = "--track",
             .help = "the track number",
             .valueName = "N",
             .group = "Values"},
            {.member = &O::composer,
             .flag = "--composer",
             .help = "the composer (ID3v2)",
             .valueName = "C",
             .group = "Values"},
            {.member = &O::copyright,
             .flag = "--copyright",
             .help = "the copyright (ID3v2)",
             .valueName = "C",
             .group = "Values"},
            // "Uppercase first characters" and "Only if need" change data that no flag named:
            // the command sets them only when asked (its own flags), so they have none here.
            {.key = "UpperFirst", .member = &O::upperFirst},
            {.key = "AutoDetect",
             .member = &O::autoDetect,
             .flag = "--auto-detect-encoder",
             .help = "fill Encoded by with the encoder detected in each file",
             .group = "Values"},
            {.key = "ID3v1",
             .member = &O::useId3v1,
             .flag = "--id3v1",
             .help = "write the ID3v1 tag",
             .offFlag = "--no-id3v1",
             .offHelp = "leave the ID3v1 tag as it is",
             .group = "ID3v1"},
            {.key = "ID3v2",
             .member = &O::useId3v2,
             .flag = "--id3v2",
             .help = "write the ID3v2 tag",
             .offFlag = "--no-id3v2",
             .offHelp = "leave the ID3v2 tag as it is",
             .group = "ID3v2"},
            {.key = "ID3v1Exists",
             .member = &O::id3v1OnlyIfExists,
             .flag = "--id3v1-only-if-exists",
             .help = "write ID3v1 only into files that have one",
             .group = "ID3v1"},
            {.key = "ID3v2Exists",
             .member = &O::id3v2OnlyIfExists,
             .flag = "--id3v2-only-if-exists",
             .help = "write ID3v2 only into files that have one",
             .group = "ID3v2"},
            {.key = "ID3v2Need", .member = &O::id3v2OnlyIfNeed},
            {.key = "UseFileName", .member = &O::useFileName},
            {.key = "UseDirName", .member = &O::useDirName},
            {.key = "FileName",
             .member = &O::fileNameTemplate,
             .flag = "--from-file-name",
             .help = "take values from each file's name (%1 artist, %2 title, %3 album, %4 "
                     "year, %5 track, %6 comment)",
             .valueName = "TEMPLATE",
             .group = "Templates"},
            {.key = "DirName",
             .member = &O::dirNameTemplate,
             .flag = "--from-dir-name",
             .help = "take values from the name of each file's folder",
             .valueName = "TEMPLATE",
             .group = "Templates"},
            {.key = "Comment",
             .member = &O::comment,
             .flag = "--comment",
             .help = "the comment",
             .valueName = "TEXT",
             .escapes = true,
             .group = "Values"},
            {.key = "URL",
             .member = &O::url,
             .flag = "--url",
             .help = "the URL (ID3v2)",
             .valueName = "U",
             .group = "Values"},
            {.key = "EncodedBy",
             .member = &O::encodedBy,
             .flag = "--encoded-by",
             .help = "Encoded by (ID3v2)",
             .valueName = "E",
             .group = "Values"},
            {.key = "GenreID", .member = &O::genreId},
            {.key = "InPlace",
             .member = &O::inPlace,
             .flag = "--in-place",
             .help = "write a new ID3v2 tag over the old one when it fits",
             .offFlag = "--rebuild",
             .offHelp = "always rewrite the whole file",
             .group = "Advanced"},
            {.member = &O::copyV1ToV2,
             .flag = "--copy-v1-to-v2",
             .help = "copy the ID3v1 tag into the ID3v2 tag",
             .group = "Advanced",
             .excludes = "--copy-v2-to-v1"},
            {.member = &O::copyV2ToV1,
             .flag = "--copy-v2-to-v1",
             .help = "copy the ID3v2 tag into the ID3v1 tag",
             .group = "Advanced"},
            {.member = &O::removeV1,
             .flag = "--remove-id3v1",
             .help = "remove the ID3v1 tag",
             .group = "Advanced"},
            {.member = &O::removeV2,
             .flag = "--remove-id3v2",
             .help = "remove the ID3v2 tag",
             .group = "Advanced"},
        }};
    return table;
}

namespace {

bool EndsWithMp3(std::string_view line) {
    return SameText(ExtractFileExt(line), ".mp3");
}

// "scheme://...": letters (and + - .) before "://".
bool HasScheme(std::string_view line) {
    const std::size_t colon = line.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
}

// The path a "file://" address names: the host part dropped, %XX escapes decoded.
std::string FileUrlPath(std::string_view url) {
    url.remove_prefix(7);
    if (url.starts_with("localhost/"))
        url.remove_prefix(9);
    std::string out;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            out += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// The last component of the file's folder, and the file name without its extension.
std::string FolderName(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return ExtractFileName(folder);
}

std::string BareName(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsListGenre(std::string_view genre) {
    return std::any_of(ID3v1GenreNames.begin(), ID3v1GenreNames.end(),
                       [genre](const char* name) { return genre == name; });
}

// Bytes a text takes in an ID3v1 field; more than the field holds when ID3v1 cannot
// write one of its characters.
std::size_t Id3v1Length(std::string_view text) {
    if (CurrentCodePage() == CodePage::Utf8 && !FitsLatin1(text))
        return std::string_view::npos;
    return CurrentCodePage() == CodePage::Utf8 ? ToLatin1(text).size() : text.size();
}

// Whether a text frame's content holds four characters at most: a year and no more.
bool OnlyAYear(std::string_view content) {
    if (content.empty())
        return true;
    const char encoding = content[0];
    content.remove_prefix(1);
    while (!content.empty() && content.back() == '\0')
        content.remove_suffix(1);
    if (encoding == 1)
        return content.size() <= 2 + 2 * 4 + 1;  // a byte order mark, UTF-16 units
    if (encoding == 2)
        return content.size() <= 2 * 4 + 1;
    return content.size() <= 4;
}

// Empties a value that is exactly one blank: the user's way of clearing a field.
void ClearBlank(std::string& value) {
    if (value == " ")
        value.clear();
}

std::uint8_t TrackByte(const std::string& track) {
    return static_cast<std::uint8_t>(StrToInt(track) & 0xFF);
}

}  // namespace

std::vector<std::string> ReadPlaylist(const std::string& path) {
    std::vector<std::string> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return entries;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string folder = ExtractFilePath(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        if (line.empty() || line[0] == '#' || !EndsWithMp3(line))
            continue;
        if (line.starts_with("file://"))
            entries.push_back(FileUrlPath(line));
        else if (line[0] == '/' || (line.size() > 1 && line[1] == ':') || HasScheme(line))
            entries.push_back(line);
        else
            entries.push_back(folder + line);
    }
    return entries;
}

int GenrePosition(std::string_view name) {
    for (std::size_t i = 0; i < ID3v1GenreNames.size(); ++i)
        if (name == ID3v1GenreNames[i])
            return static_cast<int>(i) + 2;
    return kGenreFreeText;
}

bool NeedsId3v2(const Mp3Tag& tag, const TID3v2& v2) {
    for (const std::string* text : {&tag.Title, &tag.Artist, &tag.Album, &tag.Comment})
        if (Id3v1Length(*text) > 30)
            return true;
    if (Id3v1Length(tag.Year) > 4)
        return true;
    for (const std::string* text : {&tag.Composer, &tag.Copyright, &tag.URL, &tag.EncodedBy})
        if (!text->empty())
            return true;
    if (!v2.Language().empty() || (!tag.Genre.empty() && !IsListGenre(tag.Genre)))
        return true;
    if (v2.HoldsSeveralValues())
        return true;
    // Frames beyond the twelve (pictures, lyrics, player comments...); a recording time
    // that holds only a year is the year's own frame in another form.
    return std::any_of(v2.OtherFrames().begin(), v2.OtherFrames().end(),
                       [](const ID3v2Frame& f) { return f.id != "TDRC" || !OnlyAYear(f.data); });
}

std::vector<WorkItem> Mp3Edit::BuildWorkingList(const std::vector<std::string>& selected) const {
    std::vector<WorkItem> list;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& p = selected[i];
        if (InMp3Set(p)) {
            list.push_back({p, i});
        } else if (SameText(ExtractFileExt(p), ".m3u")) {
            for (std::string& entry : ReadPlaylist(p))
                list.push_back({std::move(entry), std::string::npos});
        }
    }
    return list;
}

std::string Mp3Edit::Check(const LanguageTexts&) const {
    if (options.track.empty())
        return {};
    try {
        StrToInt(options.track);
    } catch (const RunError& e) {
        return e.what();
    }
    return {};
}

void Mp3Edit::Prepare() {
    if (!options.track.empty() && StrToInt(options.track) > 255)
        options.track.assign(1, '0');  // assign: GCC 12 warns falsely on = "0"
}

Mp3Tag Mp3Edit::FieldValues(const std::string& path) const {
    const Mp3EditOptions& o = options;
    Mp3Tag tag;
    tag.Title = o.title;
    tag.Artist = o.artist;
    tag.Album = o.album;
    tag.Year = o.year;
    tag.Comment = o.comment;
    tag.Track = o.track;
    tag.Composer = o.composer;
    tag.Copyright = o.copyright;
    tag.URL = o.url;
    tag.EncodedBy = o.encodedBy;
    if (o.genreId >= 2)
        tag.GenreID = static_cast<std::uint8_t>(o.genreId - 2);
    if (o.genreId != kGenreCurrent && o.genreId != kGenreNone)
        tag.Genre = o.genreId >= 2 && o.genreId - 2 < static_cast<int>(ID3v1GenreNames.size())
                        ? std::string(ID3v1GenreNames[static_cast<std::size_t>(o.genreId - 2)])
                        : o.genreText;
    if (o.useFileName && !o.fileNameTemplate.empty())
        MatchNameTemplate(BareName(path), o.fileNameTemplate, tag.Artist, tag.Title, tag.Album,
                          tag.Year, tag.Track, tag.Comment);
    if (o.useDirName && !o.dirNameTemplate.empty())
        MatchNameTemplate(FolderName(path), o.dirNameTemplate, tag.Artist, tag.Title, tag.Album,
                          tag.Year, tag.Track, tag.Comment);
    return tag;
}

void Mp3Edit::ProcessFile(const std::string& path, FileContext& ctx) {
    const Mp3EditOptions& o = options;
    Mp3Tag tag = FieldValues(path);

    // The file's tags as they are. They are read whether or not an MPEG frame is
    // confirmed: a file the stream reader does not recognise keeps what its tags hold.
    TID3v1 v1;
    TID3v2 v2;
    // Open until the file's change is made: the change is made to the file as read here.
    const mp3io::Source file(path);
    v1.ReadFromSource(file);
    v2.ReadFromSource(file);
    const bool hadV1 = v1.Exists();
    const bool hadV2 = v2.Exists();
    // A dry run shows the fields as they are and as they would be.
    const ShownFields v1Before = ctx.dryRun ? FieldsOf(v1, hadV1) : ShownFields{};
    const ShownFields v2Before = ctx.dryRun ? FieldsOf(v2, hadV2) : ShownFields{};

    // What is still empty comes from the file's tags, ID3v2 first. A missing ID3v2 track
    // frame (track 0) does not hide the ID3v1 track.
    if (tag.Track.empty() && hadV2 && v2.Track() != 0)
        tag.Track = std::to_string(v2.Track());
    if (tag.Track.empty() && hadV1)
        tag.Track = std::to_string(v1.Track());
    if (tag.Track.empty())
        tag.Track.assign(1, '0');
    const auto fill = [](std::string& value, const std::string& from) {
        if (value.empty())
            value = from;
    };
    fill(tag.Title, v2.Title());
    fill(tag.Artist, v2.Artist());
    fill(tag.Album, v2.Album());
    fill(tag.Year, v2.Year());
    fill(tag.Genre, v2.Genre());
    fill(tag.Comment, v2.Comment());
    fill(tag.Title, v1.Title());
    fill(tag.Artist, v1.Artist());
    fill(tag.Album, v1.Album());
    fill(tag.Year, v1.Year());
    fill(tag.Genre, v1.Genre());
    fill(tag.Comment, v1.Comment());
    fill(tag.Composer, v2.Composer());
    fill(tag.Copyright, v2.Copyright());
    fill(tag.URL, v2.Link());
    fill(tag.EncodedBy, v2.Encoder());

    if (o.genreId == kGenreCurrent)
        tag.GenreID = v1.GenreID();
    if (o.genreId == kGenreFreeText)
        tag.GenreID = 255;
    if (o.autoDetect) {
        TMPEGaudio mpeg;
        mpeg.ReadFromFile(path);
        tag.EncodedBy = mpeg.Encoder();
    }
    for (std::string* value : {&tag.Title, &tag.Artist, &tag.Album, &tag.Year, &tag.Comment,
                               &tag.Composer, &tag.Copyright, &tag.URL, &tag.EncodedBy})
        ClearBlank(*value);
    if (o.genreId == kGenreNone) {
        tag.Genre.clear();
        tag.GenreID = 255;
    }
    if (o.upperFirst) {
        tag.Title = CapitalizeField(TagField::Title, tag.Title);
        tag.Artist = CapitalizeField(TagField::Artist, tag.Artist);
        tag.Album = CapitalizeField(TagField::Album, tag.Album);
    }

    // Every write and removal below is planned on the tags in memory, and the file then gets
    // all of them in one step (or, when one of them cannot be made, none); a dry run names the
    // file instead.
    using Action = mp3io::TagChange::Action;
    mp3io::TagChange change;
    change.inPlace = o.inPlace;
    change.padding = o.inPlace ? std::size_t{1024} : 0;
    bool failed = false;
    bool changes = false;
    // The ID3v2 tag the file has at this point of the plan: its frames are carried over
    // into a tag written after, but not after it was removed.
    bool v2There = hadV2;
    const auto saveV1 = [&] {
        changes = true;
        change.v1 = Action::Write;
        change.v1Record = v1.Record();
    };
    const auto removeV1 = [&] {
        changes = true;
        change.v1 = Action::Remove;
    };
    const auto saveV2 = [&] {
        changes = true;
        change.v2 = Action::Write;
        failed = failed || !v2.TagToWrite(file, change.v2Tag, /*carryOver=*/v2There);
    };
    const auto removeV2 = [&] {
        changes = true;
        // A tag that could not be read whole (or not carried) is never dropped for being
        // unneeded: what was not understood would be lost with it.
        std::string whole;
        if (v2There && !(o.removeV2 && hadV2) && !v2.TagToWrite(file, whole))
            failed = true;
        if (v2There || change.v2 == Action::Write)
            change.v2 = hadV2 ? Action::Remove : Action::Keep;
        v2There = false;
    };

    if (o.useId3v1) {
        v1.SetTitle(tag.Title);
        v1.SetArtist(tag.Artist);
        v1.SetAlbum(tag.Album);
        v1.SetYear(tag.Year);
        v1.SetComment(tag.Comment);
        v1.SetTrack(TrackByte(tag.Track));
        v1.SetGenreID(tag.GenreID);
        if (!(o.id3v1OnlyIfExists && !hadV1))
            saveV1();
    }
    if (o.useId3v2) {
        v2.SetTitle(tag.Title);
        v2.SetArtist(tag.Artist);
        v2.SetAlbum(tag.Album);
        v2.SetYear(tag.Year);
        v2.SetGenre(tag.Genre);
        v2.SetComment(tag.Comment);
        v2.SetTrack(TrackByte(tag.Track));
        v2.SetComposer(tag.Composer);
        v2.SetCopyright(tag.Copyright);
        v2.SetLink(tag.URL);
        v2.SetEncoder(tag.EncodedBy);
        const bool onlyIfExistsRefuses = o.id3v2OnlyIfExists && !hadV2;
        // A tag whose values all fit into ID3v1 is not needed; one that carries anything
        // ID3v1 cannot take always is, so it is never removed for being unneeded.
        const bool heldBack = onlyIfExistsRefuses || (o.id3v2OnlyIfNeed && !NeedsId3v2(tag, v2));
        if (!heldBack)
            saveV2();
        else if (hadV2)
            removeV2();
    }
    if (o.copyV1ToV2) {
        v2.SetTitle(v1.Title());
        v2.SetArtist(v1.Artist());
        v2.SetAlbum(v1.Album());
        v2.SetYear(v1.Year());
        v2.SetGenre(v1.Genre());
        v2.SetTrack(v1.Track());
        v2.SetComment(v1.Comment());
        saveV2();
    }
    if (o.copyV2ToV1) {
        v1.SetTitle(v2.Title());
        v1.SetArtist(v2.Artist());
        v1.SetAlbum(v2.Album());
        v1.SetYear(v2.Year());
        v1.SetTrack(v2.Track());
        v1.SetComment(v2.Comment());
        const int position = GenrePosition(v2.Genre());
        v1.SetGenreID(position >= 2 ? static_cast<std::uint8_t>(position - 2) : 255);
        saveV1();
    }
    if (o.removeV1 && hadV1)
        removeV1();
    if (o.removeV2 && hadV2)
        removeV2();

    if (ctx.dryRun && changes) {
        // A tag written holds the fields as set now (an ID3v2 tag written is there even when
        // the file had none); one removed has none; one left alone keeps its own.
        const auto after = [](Action action, const auto& tag, const ShownFields& before) {
            if (action == Action::Keep)
                return before;
            if (action == Action::Remove)
                return ShownFields{};
            return FieldsOf(tag, true);
        };
        ctx.output.push_back(LineShown(path));
        ShowTagChanges(ctx.output, "ID3v2", v2Before, after(change.v2, v2, v2Before));
        ShowTagChanges(ctx.output, "ID3v1", v1Before, after(change.v1, v1, v1Before));
    }
    if (!changes || ctx.dryRun)
        return;
    // A file whose change cannot be made whole is left as it was.
    if (failed) {
        ctx.Fail(path, v2.Refusal().empty() ? "its ID3v2 tag could not be written" : v2.Refusal());
        return;
    }
    switch (mp3io::ChangeTags(path, file, change, ctx.writes)) {
        case RunWrites::Status::Ok:
        case RunWrites::Status::Failed:  // named by the writer, with its reason
            break;
        case RunWrites::Status::CannotCreate:
        case RunWrites::Status::WriteFailed:
            ctx.Fail(path, std::string("could not be written: ") + std::strerror(errno));
            break;
    }
}

}  // namespace qv
