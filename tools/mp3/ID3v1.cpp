// The ID3v1 record: reading it from the last 128 bytes, writing it in place, cutting it off.
#include "tools/mp3/ID3v1.h"

#include "tools/mp3/TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/CodePage.h"
#include "core/FileOps.h"

namespace qv {

// Reads, builds, saves and removes the 128-byte tag record at the end of an MP3 file. On reading,
// each slot of the record passes through FromDisk into a field; on saving, Record lays the fields
// out again through ToDisk. Saving and removing describe their work in a TagChange and leave the
// file itself to ChangeTags. The text helpers ask for the current code page at each call, so it
// has to stay the same from the filling of a field to its saving. A name's position in the table
// is its genre number, so entries cannot be moved or dropped.
const std::array<const char*, 148> ID3v1GenreNames = {"Blues",
                                                      "Classic Rock",
                                                      "Country",
                                                      "Dance",
                                                      "Disco",
                                                      "Funk",
                                                      "Grunge",
                                                      "Hip-Hop",
                                                      "Jazz",
                                                      "Metal",
                                                      "New Age",
                                                      "Oldies",
                                                      "Other",
                                                      "Pop",
                                                      "R&B",
                                                      "Rap",
                                                      "Reggae",
                                                      "Rock",
                                                      "Techno",
                                                      "Industrial",
                                                      "Alternative",
                                                      "Ska",
                                                      "Death Metal",
                                                      "Pranks",
                                                      "Soundtrack",
                                                      "Euro-Techno",
                                                      "Ambient",
                                                      "Trip-Hop",
                                                      "Vocal",
                                                      "Jazz+Funk",
                                                      "Fusion",
                                                      "Trance",
                                                      "Classical",
                                                      "Instrumental",
                                                      "Acid",
                                                      "House",
                                                      "Game",
                                                      "Sound Clip",
                                                      "Gospel",
                                                      "Noise",
                                                      "AlternRock",
                                                      "Bass",
                                                      "Soul",
                                                      "Punk",
                                                      "Space",
                                                      "Meditative",
                                                      "Instrumental Pop",
                                                      "Instrumental Rock",
                                                      "Ethnic",
                                                      "Gothic",
                                                      "Darkwave",
                                                      "Techno-Industrial",
                                                      "Electronic",
                                                      "Pop-Folk",
                                                      "Eurodance",
                                                      "Dream",
                                                      "Southern Rock",
                                                      "Comedy",
                                                      "Cult",
                                                      "Gangsta",
                                                      "Top 40",
                                                      "Christian Rap",
                                                      "Pop/Funk",
                                                      "Jungle",
                                                      "Native American",
                                                      "Cabaret",
                                                      "New Wave",
                                                      "Psychadelic",
                                                      "Rave",
                                                      "Showtunes",
                                                      "Trailer",
                                                      "Lo-Fi",
                                                      "Tribal",
                                                      "Acid Punk",
                                                      "Acid Jazz",
                                                      "Polka",
                                                      "Retro",
                                                      "Musical",
                                                      "Rock & Roll",
                                                      "Hard Rock",
                                                      "Folk",
                                                      "Folk-Rock",
                                                      "National Folk",
                                                      "Swing",
                                                      "Fast Fusion",
                                                      "Bebob",
                                                      "Latin",
                                                      "Revival",
                                                      "Celtic",
                                                      "Bluegrass",
                                                      "Avantgarde",
                                                      "Gothic Rock",
                                                      "Progessive Rock",
                                                      "Psychedelic Rock",
                                                      "Symphonic Rock",
                                                      "Slow Rock",
                                                      "Big Band",
                                                      "Chorus",
                                                      "Easy Listening",
                                                      "Acoustic",
                                                      "Humour",
                                                      "Speech",
                                                      "Chanson",
                                                      "Opera",
                                                      "Chamber Music",
                                                      "Sonata",
                                                      "Symphony",
                                                      "Booty Bass",
                                                      "Primus",
                                                      "Porn Groove",
                                                      "Satire",
                                                      "Slow Jam",
                                                      "Club",
                                                      "Tango",
                                                      "Samba",
                                                      "Folklore",
                                                      "Ballad",
                                                      "Power Ballad",
                                                      "Rhythmic Soul",
                                                      "Freestyle",
                                                      "Duet",
                                                      "Punk Rock",
                                                      "Drum Solo",
                                                      "A capella",
                                                      "Euro-House",
                                                      "Dance Hall",
                                                      "Goa",
                                                      "Drum & Bass",
                                                      "Club-House",
                                                      "Hardcore",
                                                      "Terror",
                                                      "Indie",
                                                      "BritPop",
                                                      "Negerpunk",
                                                      "Polsk Punk",
                                                      "Beat",
                                                      "Christian Gangsta Rap",
                                                      "Heavy Metal",
                                                      "Black Metal",
                                                      "Crossover",
                                                      "Contemporary Christian",
                                                      "Christian Rock",
                                                      "Merengue",
                                                      "Salsa",
                                                      "Trash Metal",
                                                      "Anime",
                                                      "JPop",
                                                      "Synthpop"};

namespace {

// The slots add up to this size: 3 bytes of "TAG", 30 each for title, artist and album, 4 for the
// year, 30 for the comment and 1 for the genre. The offsets 3, 33, 63, 93, 97 and 127 used further
// down follow from the same sum.
constexpr std::size_t kTagSize = 128;

// Returns a shorter view of the caller's bytes, so the result must not outlive them. Leading
// blanks stay, and a text of nothing but blanks becomes empty.
std::string_view TrimTrailingControls(std::string_view text) {
    // The cast matters where char is signed: byte 0xE9 would compare as -23 there, and an accented
    // last letter would be trimmed away like a blank.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

// The disk holds ISO-8859-1; in UTF-8 mode one character becomes one byte there, so the
// limit counts characters. In Windows-1252 mode the bytes go to the disk as they are.
std::string FitToSlot(std::string_view text, std::size_t maxBytes) {
    // Trimming comes before the cut, so a blank that becomes the last character only through the
    // cut stays in the result: 29 letters, a space and more letters give 29 letters and the space.
    text = TrimTrailingControls(text);
    if (CurrentCodePage() != CodePage::Utf8)
        return std::string(text.substr(0, maxBytes));
    // Steps over whole characters so that the cut never falls inside a multi-byte sequence. With
    // 31 two-byte letters and a limit of 30 the loop stops at pos 60, and 60 bytes are kept that
    // later become 30 on the disk.
    std::size_t pos = 0;
    for (std::size_t chars = 0; pos < text.size() && chars < maxBytes; ++chars)
        pos += CharLength(text, pos);
    // The substr call limits the count to the bytes there are, so a last character whose length
    // reaches past the end does no harm here.
    return std::string(text.substr(0, pos));
}

// The counterpart of FromDisk. A character that Latin-1 lacks turns into a question mark in UTF-8
// mode, so such a text does not come back from the file as it was set.
std::string ToDisk(std::string_view text) {
    return CurrentCodePage() == CodePage::Utf8 ? ToLatin1(text) : std::string(text);
}

// A slot's text ends at its first zero byte, as every reader of the tag reads it: what
// follows is left over from an earlier, longer text.
std::string FromDisk(std::string_view bytes) {
    // Without a zero byte find gives npos and the whole slot is taken. The cut at the zero comes
    // before the trimming, because blanks in front of the zero only then stand at the end: "lead",
    // two spaces, a zero and "x" give "lead".
    bytes = TrimTrailingControls(bytes.substr(0, bytes.find('\0')));
    return CurrentCodePage() == CodePage::Utf8 ? FromLatin1(bytes) : std::string(bytes);
}

// The last 128 bytes of the file and the file's size; false when they cannot be read.
bool ReadLastRecord(const mp3io::Source& file, char (&record)[kTagSize], off_t& fileSize) {
    // A smaller file has no room for a record, and the offset computed below would be negative.
    if (file.Size() < static_cast<std::int64_t>(kTagSize))
        return false;
    fileSize = static_cast<off_t>(file.Size());
    std::string bytes;
    // The length is checked as well as the result, because the memcpy below takes exactly 128
    // bytes from the buffer.
    if (!file.ReadAt(file.Size() - static_cast<std::int64_t>(kTagSize), kTagSize, bytes) ||
        bytes.size() != kTagSize)
        return false;
    std::memcpy(record, bytes.data(), kTagSize);
    return true;
}

bool ReadLastRecord(const std::filesystem::path& fileName, char (&record)[kTagSize],
                    off_t& fileSize) {
    return ReadLastRecord(mp3io::Source(fileName), record, fileSize);
}

// Needs at least three readable bytes; no terminating zero is needed, as memcmp works by count.
// The match is case-sensitive.
bool StartsWithTag(const char* record) {
    return std::memcmp(record, "TAG", 3) == 0;
}

}  // namespace

// Gives every field its value for "no tag". The constructor relies on this, since the plain
// members have no initializers of their own, and ReadFromSource calls it so that nothing from an
// earlier file shows through. Genre 255 lies outside the table, so Genre() is empty after it.
void TID3v1::ResetData() {
    exists_ = false;
    versionID_ = 1;
    title_.clear();
    artist_.clear();
    album_.clear();
    year_.clear();
    comment_.clear();
    track_ = 0;
    genreID_ = 255;
}

// The genre byte arrives unchecked from the disk or from SetGenreID, so this comparison is what
// keeps the index inside the table: 147 gives "Synthpop", 148 gives an empty string.
std::string TID3v1::Genre() const {
    return genreID_ < ID3v1GenreNames.size() ? ID3v1GenreNames[genreID_] : "";
}

// The stored text is already cut, so Title() shows at once what a save can hold, not what the
// caller passed.
void TID3v1::SetTitle(std::string_view text) {
    title_ = FitToSlot(text, 30);
}
void TID3v1::SetArtist(std::string_view text) {
    artist_ = FitToSlot(text, 30);
}
void TID3v1::SetAlbum(std::string_view text) {
    album_ = FitToSlot(text, 30);
}
// The slot has four bytes, so "19999" is stored as "1999"; nothing checks that the text is a
// number.
void TID3v1::SetYear(std::string_view text) {
    year_ = FitToSlot(text, 4);
}
// All 30 characters are kept even when a track is set, because the track may be cleared again
// before saving. Only Record gives up the last two for the track bytes.
void TID3v1::SetComment(std::string_view text) {
    comment_ = FitToSlot(text, 30);
}

// Opens the file for this one call; a caller that has it open already can use ReadFromSource
// directly.
bool TID3v1::ReadFromFile(const std::filesystem::path& fileName) {
    return ReadFromSource(mp3io::Source(fileName));
}

// The return value tells whether the last 128 bytes could be read, not whether they hold a tag: a
// readable file without one gives true, and Exists() tells the two apart. After a false result the
// fields are at their reset values.
bool TID3v1::ReadFromSource(const mp3io::Source& file) {
    // Comes before the read, so that a failure or a file without a tag also leaves no old texts
    // behind.
    ResetData();
    char record[kTagSize];
    off_t size = 0;
    if (!ReadLastRecord(file, record, size))
        return false;
    if (!StartsWithTag(record))
        return true;
    exists_ = true;
    // Read as unsigned so that a track above 127 keeps its value where char is signed.
    const unsigned char b125 = static_cast<unsigned char>(record[125]);
    const unsigned char b126 = static_cast<unsigned char>(record[126]);
    // Bytes 125 and 126 are the last two of the comment slot (97 + 28 = 125). A zero or a space
    // followed by something else marks a track number: 0 and 7 give track 7, 32 and 'x' give track
    // 120. Two zeros, two spaces or ordinary letters mean that the comment fills the slot.
    const bool v11 = (b125 == 0 && b126 != 0) || (b125 == 32 && b126 != 32);
    versionID_ = v11 ? 2 : 1;
    const std::string_view rec(record, kTagSize);
    title_ = FromDisk(rec.substr(3, 30));
    artist_ = FromDisk(rec.substr(33, 30));
    album_ = FromDisk(rec.substr(63, 30));
    year_ = FromDisk(rec.substr(93, 4));
    // With a track the comment stops at byte 124; taking all 30 bytes could draw the track byte
    // into the text.
    comment_ = FromDisk(rec.substr(97, v11 ? 28 : 30));
    // Otherwise the track stays 0, as ResetData left it.
    if (v11)
        track_ = b126;
    genreID_ = static_cast<unsigned char>(record[127]);
    return true;
}

// A file without a tag counts as success and keeps its bytes. The object's own fields are not
// touched, so they still hold what was read or set before.
bool TID3v1::RemoveFromFile(const std::filesystem::path& fileName) {
    const mp3io::Source file(fileName);
    mp3io::TagChange change;
    change.v1 = mp3io::TagChange::Action::Remove;
    // The size is tested first, so ChangeTags is not called at all for a file shorter than one
    // record.
    return file.Size() >= static_cast<std::int64_t>(kTagSize) &&
           mp3io::ChangeTags(fileName.string(), file, change) == RunWrites::Status::Ok;
}

// Builds the record from the fields alone, without looking at a file. Exists() and VersionID()
// play no part: whether the track layout is used depends on the track number being other than 0.
std::string TID3v1::Record() const {
    // The zero fill ends each text that is shorter than its slot, which is where FromDisk stops
    // reading. It also leaves bytes 125 and 126 at zero for a short comment without a track, so
    // the record is read back as version 1.
    std::string record(kTagSize, '\0');
    record.replace(0, 3, "TAG");
    // Replaces as many bytes as it inserts, so the record stays 128 bytes long and the later
    // offsets stay right. The limit by max still holds when a text was cut under one code page and
    // is written under another.
    const auto put = [&record](std::size_t offset, const std::string& text, std::size_t max) {
        const std::string bytes = ToDisk(text);
        record.replace(offset, std::min(bytes.size(), max), bytes, 0, std::min(bytes.size(), max));
    };
    put(3, title_, 30);
    put(33, artist_, 30);
    put(63, album_, 30);
    put(93, year_, 4);
    put(97, comment_, 30);
    // Has to follow the comment, whose 30 characters would otherwise cover the two track bytes.
    // The zero at 125 is the mark that ReadFromSource looks for; with track 0 the end of the
    // comment is left alone.
    if (track_ != 0) {
        record[125] = 0;
        record[126] = static_cast<char>(track_);
    }
    // The default 255 is written as byte 0xFF, and the unsigned cast on reading brings 255 back.
    record[127] = static_cast<char>(genreID_);
    return record;
}

// Replaces the whole record, so a field that was neither read nor set goes out at its reset value;
// to change one field, read the file first. The object is left as it was: Exists() stays false
// after saving a new tag until the file is read again.
bool TID3v1::SaveToFile(const std::filesystem::path& fileName) {
    const mp3io::Source file(fileName);
    mp3io::TagChange change;
    change.v1 = mp3io::TagChange::Action::Write;
    change.v1Record = Record();
    // An old tag is overwritten where it stands, and a file that holds this very record
    // already is not written (its time stays).
    return file.Size() >= static_cast<std::int64_t>(kTagSize) &&
           mp3io::ChangeTags(fileName.string(), file, change) == RunWrites::Status::Ok;
}

}  // namespace qv
