// The ID3v2 tag at the start of an MP3 file: twelve text-like frames read from ID3v2.2,
// 2.3 and 2.4 tags and written as ID3v2.3. A rewrite carries every other frame over, and
// writes the frames of a field the writer did not change back as they were.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace mp3io {
class Source;
}

// The frames handled, in slot order; the tag is written in this order.
extern const std::array<const char*, 12> ID3v2FrameIDs;

// A frame that is not one of the twelve, in ID3v2.3 framing: written back as it stands,
// or, when it came from an ID3v2.4 tag, in the ID3v2.3 form of its content.
struct ID3v2Frame {
    std::string id;  // four characters
    std::uint8_t flags[2] = {0, 0};
    std::string data;  // the content after the 10-byte frame header
    // Read from an ID3v2.4 tag: its texts may be UTF-8 or UTF-16BE without a byte order
    // mark, and a text frame may hold several values, which ID3v2.3 cannot say.
    bool fromV24 = false;
};

// What stands between the several values of a field where one text shows them all.
inline constexpr std::string_view kTagValueSeparator = " / ";
// The values joined by kTagValueSeparator.
std::string JoinTagValues(const std::vector<std::string>& values);

// The genre names a TCON value stands for: "(17)" is "Rock", "(52)(53)" the two names,
// "(17)Rock" and "(17) Rock" their text after the references, a bare number (ID3v2.4) its
// name, "(RX)" and "(CR)" "Remix" and "Cover", "((x" the text "(x"; any other text itself.
// A number outside ID3v1GenreNames stands for no name.
std::vector<std::string> GenreNames(std::string_view value);

// The working record of a read or a write: the tag header as found, the file's size,
// the twelve fields (in the program's code page) and the frames they were read from, and
// the frames carried over.
struct TagInfo {
    char ID[3] = {0, 0, 0};
    std::uint8_t Version = 0;
    std::uint8_t Revision = 0;
    std::uint8_t Flags = 0;
    std::uint8_t Size[4] = {0, 0, 0, 0};
    std::int64_t FileSize = 0;
    // A field's text: its values joined by kTagValueSeparator (the genre names for TCON;
    // for COMM and WXXX the text of the last frame without a description).
    std::array<std::string, 12> FrameText;
    std::array<bool, 12> FrameFound{};
    // Every value of a field: the several values of a frame (separated by terminators, as
    // ID3v2.4 defines and many ID3v2.3 writers do too) and of the frames of its id.
    std::array<std::vector<std::string>, 12> FrameValues;
    // The frames a field was read from, in ID3v2.3 framing as OtherFrames are (for COMM and
    // WXXX every one without a description), written back as they were while the field
    // keeps its value.
    std::array<std::vector<ID3v2Frame>, 12> SlotFrames;
    std::string RecordingTime;  // "TDRC", the year's source when TYER is absent
    std::vector<ID3v2Frame> OtherFrames;
    // A frame that has no ID3v2.3 form (or a tag that cannot be parsed into frames):
    // such a tag is never rewritten, so nothing in it is lost.
    bool Uncarriable = false;
    // The frames found account for the whole tag: after them come only zero bytes of
    // padding. False when bytes that are neither frames nor padding follow them, or a
    // frame runs past the tag's end; a tag not read whole is never rewritten either.
    bool ReadWhole = true;
};

// How SaveToFile puts a new tag into a file that has one.
struct ID3v2WriteMode {
    // Write over the old tag where it stands when the new one fits into its space and the
    // bytes that change lie within one page of the file; otherwise rebuild the file.
    bool inPlace = false;
    // Zero bytes after the frames of a tag written by a rebuild, room for later edits.
    std::size_t padding = 0;
};

class TID3v2 {
  public:
    TID3v2() { ResetData(); }

    void ResetData();
    bool ReadFromFile(const std::filesystem::path& fileName);
    // ReadFromFile on a file already open for reading (one open serves all readers).
    bool ReadFromSource(const mp3io::Source& file);
    bool SaveToFile(const std::filesystem::path& fileName);
    bool RemoveFromFile(const std::filesystem::path& fileName);
    // Why the last SaveToFile (or TagToWrite) left the file unchanged when it may not be
    // given this tag ("its ID3v2 tag could not be read whole; left unchanged"); empty
    // otherwise.
    const std::string& Refusal() const { return refusal_; }

    bool Exists() const { return exists_; }
    std::uint8_t VersionID() const { return versionID_; }
    // Whole tag in bytes, header (and an ID3v2.4 footer) included; 0 without a tag or
    // when the declared size exceeds the file.
    std::int64_t Size() const { return size_; }
    const std::string& Title() const { return title_; }
    const std::string& Artist() const { return artist_; }
    const std::string& Album() const { return album_; }
    std::uint8_t Track() const { return track_; }
    const std::string& Year() const { return year_; }
    const std::string& Genre() const { return genre_; }
    const std::string& Comment() const { return comment_; }
    const std::string& Composer() const { return composer_; }
    const std::string& Encoder() const { return encoder_; }
    const std::string& Copyright() const { return copyright_; }
    const std::string& Language() const { return language_; }
    const std::string& Link() const { return link_; }
    // The values of the field of a handled frame id ("TPE1"): every value read while the
    // field holds the text they make (the getter above: them joined by kTagValueSeparator),
    // the one value set otherwise; none for an empty field or an id not handled.
    std::vector<std::string> Values(std::string_view frameId) const;
    // Whether a field still holding its value as read has more than one text can say:
    // several values, or several comments or links without a description. ID3v1 cannot
    // take them, so a tag holding them is needed.
    bool HoldsSeveralValues() const;
    // The frames other than the twelve found by the last ReadFromFile: their ids and flags,
    // and the content of the recording time only (reading for display skips the rest; a
    // write reads the frames it carries over anew).
    const std::vector<ID3v2Frame>& OtherFrames() const { return otherFrames_; }

    // Leading and trailing bytes 0 to 32 are removed before the text is stored.
    void SetTitle(std::string_view text);
    void SetArtist(std::string_view text);
    void SetAlbum(std::string_view text);
    void SetYear(std::string_view text);
    void SetGenre(std::string_view text);
    void SetComment(std::string_view text);
    void SetComposer(std::string_view text);
    void SetEncoder(std::string_view text);
    void SetCopyright(std::string_view text);
    void SetLink(std::string_view text);
    // A track frame that named this number when read ("2/3") is written back as it was;
    // another number keeps its "/total".
    void SetTrack(std::uint8_t track) { track_ = track; }
    // Kept across ResetData: a mode belongs to the writer, not to the tag read.
    void SetWriteMode(const ID3v2WriteMode& mode) { mode_ = mode; }
    const ID3v2WriteMode& WriteMode() const { return mode_; }
    // The tag SaveToFile would write into the file read as file: these fields, with the
    // frames of the file's tag carried over (unless carryOver is false: the fields alone). A
    // field whose value is the one the file's tag holds keeps the frames it was read from,
    // all their values, encodings and genre references, converted only where ID3v2.3 has
    // another form. False, with the reason in Refusal, when the file is too short to be
    // given a tag (under 10 bytes) or its tag cannot be carried whole; nothing is then
    // written.
    bool TagToWrite(const mp3io::Source& file, std::string& tag, bool carryOver = true);

    // The ID3v2.3 tag these fields give, with the frames carried over after the twelve in
    // the forms ID3v2.3 has: texts in UTF-8 or UTF-16BE (ID3v2.4 encodings) become UTF-16
    // with a byte order mark, the several values of a text stay separated by terminators,
    // and a genre number of ID3v2.4 becomes its ID3v2.3 reference "(n)"; the recording time
    // TDRC goes, its year being the Year field's (a recording time of another year is
    // dropped), its date and time becoming TDAT and TIME; TDOR becomes TORY; TIPL and TMCL
    // become one IPLS; the ID3v2.4 texts ID3v2.3 has no frame for (TDRL, TDEN, TDTG,
    // TMOO, TPRO, TSST) become TXXX frames described by their id ("TXXX:TDRL"). Every other
    // frame stays as it is. Empty when the frames exceed what a tag size can express.
    std::string BuildTag(const std::vector<ID3v2Frame>& carried) const;

  private:
    // The fields of a tag as read (ReadFromSource and TagToWrite share it).
    void TakeFields(const TagInfo& info);
    // The text of the field in slot (the track as its number's text).
    std::string FieldText(int slot) const;
    // BuildTag, with kept[slot] the frames written for a field in place of new ones.
    std::string BuildTag(const std::array<std::vector<ID3v2Frame>, 12>& kept,
                         const std::vector<ID3v2Frame>& carried) const;

    bool exists_;
    std::uint8_t versionID_;
    std::int64_t size_;
    std::string title_, artist_, album_;
    std::uint8_t track_;
    std::string year_, genre_, comment_, composer_, encoder_, copyright_, language_, link_;
    std::string trackText_;  // the track frame's text as read
    std::vector<ID3v2Frame> otherFrames_;
    std::array<std::vector<std::string>, 12> values_;  // each field's values as read
    std::array<bool, 12> several_{};  // the field was read from several values or frames
    std::string refusal_;
    ID3v2WriteMode mode_;
};

// The whole size (header and footer included) of the ID3v2 tag whose header starts bytes;
// 0 when they do not start with one.
std::int64_t ID3v2TagSize(std::string_view bytes);

// Reads the tag header (and, when there is a tag, the whole tag) of a file into info and
// returns the tag size as ReadFromFile computes it. False when fewer than 10 bytes exist.
bool ReadID3v2Tag(const std::filesystem::path& fileName, TagInfo& info, std::int64_t& tagSize);
bool ReadID3v2Tag(const mp3io::Source& file, TagInfo& info, std::int64_t& tagSize);
// forDisplay: the content of the frames that are neither handled nor the recording time
// (pictures, lyrics...) is not read; they stand in OtherFrames with an empty content.
bool ReadID3v2Tag(const mp3io::Source& file, TagInfo& info, std::int64_t& tagSize, bool forDisplay);

}  // namespace qv
