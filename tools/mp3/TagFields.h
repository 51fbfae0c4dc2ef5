// The tag model: one table of the fields a tag holds, with where each lives in every tag
// format (its ID3v1 slot, its ID3v2.3 and ID3v2.4 frames) and where it shows to the user
// (the editor's control and its caption, its command-line flag, its key in the `tags`
// JSON, its codes in name templates and in the renamer's templates). Whatever works field
// by field walks this table, so a new field is a new row and a new format a new column.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The fields, in the order of the table (the order dry runs list them in).
enum class FieldId : std::uint8_t {
    Title,
    Artist,
    Album,
    Year,
    Track,
    Genre,
    Comment,
    Composer,
    Copyright,
    URL,
    EncodedBy,
};
inline constexpr std::size_t kFieldCount = 11;

// The fields "Uppercase first characters" capitalises, each with its own exceptions.
enum class TagField { Title, Artist, Album };

enum class FieldKind {
    Text,             // one text
    NumberWithTotal,  // "5/12": a number, and the total a tag may keep beside it
    Genre,            // a name, or in ID3v1 a byte indexing the list of names
    DescribedText,    // a text with a description and a language (a comment)
    Picture,          // an image with its type and description
};

struct TagFieldInfo {
    FieldId id;
    const char* name;  // as a dry run's lines name it ("Encoded by")
    FieldKind kind;
    // ID3v1: the slot's name (nullptr: ID3v1 has none) and the characters of text it holds
    // (for the track, the digits of its byte; 0 for the genre byte).
    const char* id3v1;
    std::size_t id3v1Width;
    // ID3v2: the frame in an ID3v2.3 tag and in an ID3v2.4 tag.
    const char* id3v23;
    const char* id3v24;
    // The editor window: the control (objectName) and its caption label.
    const char* control;
    const char* label;
    // The editor's settings key for a value kept across openings; nullptr: typed afresh.
    const char* settingsKey;
    // The editor's command-line flag, its help and the name of its value.
    const char* flag;
    const char* flagHelp;
    const char* valueName;
    // The key of the field in the JSON of `quorvane-cli tags`.
    const char* jsonKey;
    // The code that stands for the field in file and folder name templates ("%2"), and in
    // the renamer's templates ("%T"); nullptr: none.
    const char* nameCode;
    const char* renamerCode;
    // Capitalised by "Uppercase first characters", with the exceptions of this field.
    std::optional<TagField> capitalised;
};

// Every field, in FieldId order.
const std::array<TagFieldInfo, kFieldCount>& TagFields();
inline const TagFieldInfo& FieldInfo(FieldId id) {
    return TagFields()[static_cast<std::size_t>(id)];
}
// The field of a column's entry; nullptr when no field has it.
const TagFieldInfo* FieldByJsonKey(std::string_view key);
const TagFieldInfo* FieldByNameCode(std::string_view code);
const TagFieldInfo* FieldByRenamerCode(std::string_view code);
const TagFieldInfo* FieldByControl(std::string_view objectName);
// The fields of the name template codes "%1" to "%6", in code order.
const std::array<FieldId, 6>& NameCodeFields();

// The genre byte of a genre name: its index in the ID3v1 list when it is spelled exactly so,
// else 255 (no genre).
std::uint8_t GenreByteOf(std::string_view name);

// The values of all fields for one file (texts in the program's code page; the track as
// decimal text), the ID3v1 genre byte beside the genre's name, and which values the user
// typed (they are written as typed).
struct TagValues {
    std::array<std::string, kFieldCount> text;
    std::uint8_t genreId = 255;
    std::bitset<kFieldCount> typed;

    std::string& operator[](FieldId id) { return text[static_cast<std::size_t>(id)]; }
    const std::string& operator[](FieldId id) const { return text[static_cast<std::size_t>(id)]; }
    bool Typed(FieldId id) const { return typed[static_cast<std::size_t>(id)]; }
};

}  // namespace qv
