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
#include "tools/mp3/TagFormat.h"

namespace qv {
namespace {

// A field of a tag as a dry run shows it: its name and its text (empty when the tag lacks it,
// or when there is no tag).
struct ShownField {
    const char* name;
    std::string value;
};
using ShownFields = std::vector<ShownField>;

ShownFields FieldsOf(const TagFormat& t, bool present) {
    ShownFields shown;
    if (present)
        for (const TagFieldInfo& f : TagFields())
            if (t.Holds(f.id))
                shown.push_back({f.name, t.Read(f.id)});
    return shown;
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

std::string Mp3EditOptions::*Mp3EditOptions::Given(FieldId id) {
    using O = Mp3EditOptions;
    // In FieldId order.
    static constexpr std::string O::*given[kFieldCount] = {
        &O::title,   &O::artist,   &O::album,     &O::year, &O::track,    nullptr,
        &O::comment, &O::composer, &O::copyright, &O::url,  &O::encodedBy};
    return given[static_cast<std::size_t>(id)];
}

const OptionTable<Mp3EditOptions>& Mp3EditOptions::Table() {
    using O = Mp3EditOptions;
    // The rows of the fields, made from the table of fields: the values typed afresh at
    // every opening lead, the values kept follow the templates (settings files hold the
    // keys in this order). The genre has a flag of the command's own.
    const auto fieldRows = [](std::vector<OptionRow<O>>& rows, bool stored) {
        for (const TagFieldInfo& f : TagFields())
            if (Given(f.id) != nullptr && (f.settingsKey != nullptr) == stored)
                rows.push_back({.key = f.settingsKey,
                                .member = Given(f.id),
                                .flag = f.flag,
                                .help = f.flagHelp,
                                .valueName = f.valueName,
                                // typed in a box of several lines
                                .escapes = f.kind == FieldKind::DescribedText,
                                .group = "Values"});
    };
    static const OptionTable<O> table = [&] {
        std::vector<OptionRow<O>> rows;
        fieldRows(rows, false);
        rows.insert(
            rows.end(),
            {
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
            });
        fieldRows(rows, true);
        rows.insert(rows.end(), {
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
                                });
        return OptionTable<O>{kMp3EditId, std::move(rows)};
    }();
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
    return GenreByteOf(genre) != 255;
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
    const std::uint8_t genre = GenreByteOf(name);
    return genre == 255 ? kGenreFreeText : genre + 2;
}

bool NeedsId3v2(const Mp3Tag& tag, const TID3v2& v2) {
    for (const TagFieldInfo& f : TagFields()) {
        const std::string& value = tag[f.id];
        const bool text = f.kind == FieldKind::Text || f.kind == FieldKind::DescribedText;
        if (f.id3v1 == nullptr ? !value.empty() : text && Id3v1Length(value) > f.id3v1Width)
            return true;
    }
    // A genre the ID3v1 record does not carry (not in its list, or its byte names another
    // or none) lives on in the ID3v2 tag alone.
    const std::string& genre = tag[FieldId::Genre];
    if (!v2.Language().empty() ||
        (!genre.empty() && (!IsListGenre(genre) || tag.genreId != GenreByteOf(genre))))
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
    for (const TagFieldInfo& f : TagFields()) {
        if (const auto given = Mp3EditOptions::Given(f.id)) {
            tag[f.id] = o.*given;
            tag.typed[static_cast<std::size_t>(f.id)] = !tag[f.id].empty();
        }
    }
    if (o.genreId >= 2)
        tag.genreId = static_cast<std::uint8_t>(o.genreId - 2);
    if (o.genreId != kGenreCurrent && o.genreId != kGenreNone)
        tag[FieldId::Genre] =
            o.genreId >= 2 && o.genreId - 2 < static_cast<int>(ID3v1GenreNames.size())
                ? std::string(ID3v1GenreNames[static_cast<std::size_t>(o.genreId - 2)])
                : o.genreText;
    // A field a template fills takes the part of the name, which is no typed value.
    const auto match = [&tag](std::string_view name, std::string_view templ) {
        NameFields parts = MatchNameTemplate(name, templ);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i])
                continue;
            tag.text[i] = std::move(*parts[i]);
            tag.typed[i] = false;
        }
    };
    if (o.useFileName && !o.fileNameTemplate.empty())
        match(BareName(path), o.fileNameTemplate);
    if (o.useDirName && !o.dirNameTemplate.empty())
        match(FolderName(path), o.dirNameTemplate);
    return tag;
}

namespace {

// The two tags of one file as read, open until the file's change is made: the change is made
// to the file as read here. They are read whether or not an MPEG frame is confirmed: a file
// the stream reader does not recognise keeps what its tags hold.
struct FileTags {
    explicit FileTags(const std::string& path) : file(path) {
        v1.ReadFromSource(file);
        v2.ReadFromSource(file);
        hadV1 = v1.Exists();
        hadV2 = v2.Exists();
    }
    const mp3io::Source file;
    TID3v1 v1;
    TID3v2 v2;
    Id3v1Format id3v1{v1};
    Id3v2Format id3v2{v2};
    bool hadV1 = false;
    bool hadV2 = false;
};

// The values of the fields and templates completed for the file: what is still empty from
// the file's tags (ID3v2 first; a track of 0 is none, so a missing ID3v2 track frame does not
// hide the ID3v1 track), the genre byte, the detected encoder, the clearing blanks and the
// capitalisation.
void CompleteValues(const Mp3EditOptions& o, const std::string& path, const FileTags& tags,
                    Mp3Tag& tag) {
    for (const TagFormat* format :
         std::initializer_list<const TagFormat*>{&tags.id3v2, &tags.id3v1})
        for (const TagFieldInfo& f : TagFields())
            if (format->Holds(f.id) && tag[f.id].empty())
                tag[f.id] = format->Read(f.id);
    if (tag[FieldId::Track].empty())
        tag[FieldId::Track].assign(1, '0');
    if (o.genreId == kGenreCurrent)
        tag.genreId = tags.v1.GenreID();
    if (o.genreId == kGenreFreeText)
        tag.genreId = 255;
    if (o.autoDetect) {
        TMPEGaudio mpeg;
        mpeg.ReadFromFile(path);
        tag[FieldId::EncodedBy] = mpeg.Encoder();
    }
    // A value that is exactly one blank is the user's way of clearing a field.
    for (const TagFieldInfo& f : TagFields())
        if ((f.kind == FieldKind::Text || f.kind == FieldKind::DescribedText) && tag[f.id] == " ")
            tag[f.id].clear();
    if (o.genreId == kGenreNone) {
        tag[FieldId::Genre].clear();
        tag.genreId = 255;
    }
    // Names taken from file names and tags are tidied; what the user typed stays as typed
    // unless the capitalisation is asked for the values given too.
    if (o.upperFirst)
        for (const TagFieldInfo& f : TagFields())
            if (f.capitalised && (o.capitalizeGiven || !tag.Typed(f.id)))
                tag[f.id] = CapitalizeField(*f.capitalised, tag[f.id]);
}

void WriteFields(const Mp3Tag& tag, TagFormat& format) {
    for (const TagFieldInfo& f : TagFields())
        if (format.Holds(f.id))
            format.Write(f.id, tag);
}

// The writes and removals of one file, planned on the tags in memory; the file then gets all
// of them in one step (or, when one of them cannot be made, none).
class TagEditPlan {
  public:
    TagEditPlan(FileTags& tags, const Mp3EditOptions& o)
        : tags_(tags), v2There_(tags.hadV2), removalAsked_(o.removeV2 && tags.hadV2) {
        change.inPlace = o.inPlace;
        change.padding = o.inPlace ? std::size_t{1024} : 0;
    }
    void SaveV1() {
        changes = true;
        change.v1 = Action::Write;
        change.v1Record = tags_.v1.Record();
    }
    void RemoveV1() {
        changes = true;
        change.v1 = Action::Remove;
    }
    // The ID3v2 tag the file has at this point of the plan: its frames are carried over
    // into a tag written after, but not after it was removed.
    void SaveV2() {
        changes = true;
        change.v2 = Action::Write;
        failed = failed || !tags_.v2.TagToWrite(tags_.file, change.v2Tag, /*carryOver=*/v2There_);
    }
    void RemoveV2() {
        changes = true;
        // A tag that could not be read whole (or not carried) is never dropped for being
        // unneeded: what was not understood would be lost with it.
        std::string whole;
        if (v2There_ && !removalAsked_ && !tags_.v2.TagToWrite(tags_.file, whole))
            failed = true;
        if (v2There_ || change.v2 == Action::Write)
            change.v2 = tags_.hadV2 ? Action::Remove : Action::Keep;
        v2There_ = false;
    }

    using Action = mp3io::TagChange::Action;
    mp3io::TagChange change;
    bool failed = false;
    bool changes = false;

  private:
    FileTags& tags_;
    bool v2There_;
    bool removalAsked_;
};

// What the options ask of the file's tags, in the order the tags are written, copied and
// removed; "had" a tag is always as the file was read, even when a step wrote one.
void PlanEdits(const Mp3EditOptions& o, const Mp3Tag& tag, FileTags& tags, TagEditPlan& plan) {
    if (o.useId3v1) {
        WriteFields(tag, tags.id3v1);
        if (!(o.id3v1OnlyIfExists && !tags.hadV1))
            plan.SaveV1();
    }
    if (o.useId3v2) {
        WriteFields(tag, tags.id3v2);
        const bool onlyIfExistsRefuses = o.id3v2OnlyIfExists && !tags.hadV2;
        // A tag whose values all fit into ID3v1 is not needed; one that carries anything
        // ID3v1 cannot take always is, so it is never removed for being unneeded.
        const bool heldBack =
            onlyIfExistsRefuses || (o.id3v2OnlyIfNeed && !NeedsId3v2(tag, tags.v2));
        if (!heldBack)
            plan.SaveV2();
        else if (tags.hadV2)
            plan.RemoveV2();
    }
    if (o.copyV1ToV2) {
        CopyFields(tags.id3v1, tags.id3v2);
        plan.SaveV2();
    }
    if (o.copyV2ToV1) {
        CopyFields(tags.id3v2, tags.id3v1);
        plan.SaveV1();
    }
    if (o.removeV1 && tags.hadV1)
        plan.RemoveV1();
    if (o.removeV2 && tags.hadV2)
        plan.RemoveV2();
}

// A dry run's lines: a tag written holds the fields as set now (an ID3v2 tag written is
// there even when the file had none); one removed has none; one left alone keeps its own.
void ShowPlan(const std::string& path, const FileTags& tags, const ShownFields& v1Before,
              const ShownFields& v2Before, const TagEditPlan& plan, std::vector<std::string>& out) {
    using Action = TagEditPlan::Action;
    const auto after = [](Action action, const TagFormat& format, const ShownFields& before) {
        if (action == Action::Keep)
            return before;
        if (action == Action::Remove)
            return ShownFields{};
        return FieldsOf(format, true);
    };
    out.push_back(LineShown(path));
    ShowTagChanges(out, "ID3v2", v2Before, after(plan.change.v2, tags.id3v2, v2Before));
    ShowTagChanges(out, "ID3v1", v1Before, after(plan.change.v1, tags.id3v1, v1Before));
}

}  // namespace

Mp3Tag Mp3Edit::ValuesToWrite(const std::string& path) const {
    Mp3Tag tag = FieldValues(path);
    const FileTags tags(path);
    CompleteValues(options, path, tags, tag);
    return tag;
}

void Mp3Edit::ProcessFile(const std::string& path, FileContext& ctx) {
    const Mp3EditOptions& o = options;
    Mp3Tag tag = FieldValues(path);
    FileTags tags(path);
    // A dry run shows the fields as they are and as they would be.
    const ShownFields v1Before = ctx.dryRun ? FieldsOf(tags.id3v1, tags.hadV1) : ShownFields{};
    const ShownFields v2Before = ctx.dryRun ? FieldsOf(tags.id3v2, tags.hadV2) : ShownFields{};
    CompleteValues(o, path, tags, tag);

    TagEditPlan plan(tags, o);
    PlanEdits(o, tag, tags, plan);
    if (ctx.dryRun && plan.changes)
        ShowPlan(path, tags, v1Before, v2Before, plan, ctx.output);
    if (!plan.changes || ctx.dryRun)
        return;
    // A file whose change cannot be made whole is left as it was.
    if (plan.failed) {
        const std::string& refusal = tags.v2.Refusal();
        ctx.Fail(path, refusal.empty() ? "its ID3v2 tag could not be written" : refusal);
        return;
    }
    switch (mp3io::ChangeTags(path, tags.file, plan.change, ctx.writes)) {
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
