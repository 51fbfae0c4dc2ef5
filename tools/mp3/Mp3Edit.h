// The MP3 tag editor: the same tag values written into every MP3 file of the selected
// files and of the ".m3u" playlists among them. Empty fields keep each file's values, a
// single blank clears one; values may come from file and folder names by templates; the
// ID3v1 and ID3v2 tags can be written, copied into each other and removed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/Batch.h"
#include "core/OptionTable.h"
#include "core/OptionsTool.h"
#include "tools/mp3/TagFields.h"

namespace qv {

class TID3v1;
class TID3v2;

// The genre box: its first two entries, then the genre names (entry n + 2 is genre byte n).
inline constexpr int kGenreCurrent = 0;  // "   (current)": each file keeps its genre
inline constexpr int kGenreNone = 1;     // "   (none)": the genre is cleared
inline constexpr int kGenreFreeText = -1;

struct Mp3EditOptions {
    // "Uppercase first characters": values taken from names and from the files' tags.
    bool upperFirst = true;
    bool autoDetect = false;  // "Auto-detect encoder"
    bool useId3v1 = true;
    bool useId3v2 = true;
    bool id3v1OnlyIfExists = false;
    bool id3v2OnlyIfExists = false;
    bool id3v2OnlyIfNeed = true;
    bool useFileName = false;
    bool useDirName = false;
    std::string fileNameTemplate;
    std::string dirNameTemplate;
    std::string comment;
    std::string url;
    std::string encodedBy;
    // Position in the genre box; kGenreFreeText when genreText is typed. Each file keeps
    // its genre until the user picks another.
    int genreId = kGenreCurrent;
    // A new ID3v2 tag that fits into the old one's space is written there.
    bool inPlace = true;

    // Not stored: empty at every opening.
    std::string title, artist, album, year, track, composer, copyright;
    std::string genreText;  // the box's text: a genre name or free text
    bool copyV1ToV2 = false;
    bool copyV2ToV1 = false;
    bool removeV1 = false;
    bool removeV2 = false;
    // Not stored, no flag: whether "Uppercase first characters" also applies to the values
    // given for the fields. The command line gives them with the flags and asks for the
    // capitalisation of all; the window writes what the user typed as typed.
    bool capitalizeGiven = true;

    static const OptionTable<Mp3EditOptions>& Table();
    // The option that holds the value given for a field (typed into its control or given by
    // its flag); nullptr for the genre, which genreId and genreText hold.
    static std::string Mp3EditOptions::*Given(FieldId id);
};

// The tool's id: its settings and language section.
inline constexpr const char* kMp3EditId = "mp3editor";

// The values written into one file.
using Mp3Tag = TagValues;

// The MP3 entries of a playlist: lines that are neither empty nor comments ("#") and end
// in ".mp3"; an absolute path (or one with a drive letter or a scheme such as "file://")
// is taken as written, any other line is relative to the playlist's folder.
std::vector<std::string> ReadPlaylist(const std::string& path);

// The genre box position for a name typed or given on the command line: the list entry
// spelled exactly so, else free text.
int GenrePosition(std::string_view name);

// Whether the values need an ID3v2 tag: a text longer than ID3v1 holds (or with
// characters it cannot hold), a value ID3v1 has no field for, a genre that is no list
// entry, or frames of the file's ID3v2 tag that ID3v1 cannot take.
bool NeedsId3v2(const Mp3Tag& tag, const TID3v2& v2);

class Mp3Edit : public OptionsTool<Mp3EditOptions> {
  public:
    ExtensionFilter Filter() const override { return ExtensionFilter::Mp3Set; }
    // MP3 files, and the MP3 entries of playlists at the playlist's place.
    std::vector<WorkItem> BuildWorkingList(const std::vector<std::string>& selected) const override;
    // A track number that is not an integer refuses the run.
    std::string Check(const LanguageTexts& texts) const override;
    // Missing files are passed over; read-only ones show their status line but take no
    // progress step.
    SkipRules Rules() const override {
        return {MissingFileRule::PassOver, ReadOnlyRule::LeaveAloneNoProgress, false};
    }
    // A track above 255 becomes "0".
    void Prepare() override;
    void ProcessFile(const std::string& path, FileContext& ctx) override;

    // The values for one file before its tags are read: the fields, the genre choice and
    // the templates applied to the file's bare name and its folder's name.
    Mp3Tag FieldValues(const std::string& path) const;
    // The values a run with the options as they are writes into the file (its tags read
    // afresh): what the fields and templates give, completed from the file's tags.
    Mp3Tag ValuesToWrite(const std::string& path) const;
};

}  // namespace qv
