// The table of tag fields and its look-ups.
#include "tools/mp3/TagFields.h"

#include <algorithm>

#include "tools/mp3/ID3v1.h"

namespace qv {

// Holds one static table row per tag field and answers look-ups by searching a chosen column of
// it. The four public finders differ just in the column they hand to FindBy, which scans the rows
// in order and returns a pointer into the table, or nullptr. NameCodeFields turns the name-code
// column round once, from code to field, and keeps the result. Row order matters: FieldInfo
// indexes the table by the number of the FieldId, so a row out of place would describe the wrong
// field.
const std::array<TagFieldInfo, kFieldCount>& TagFields() {
    using K = FieldKind;
    static const std::array<TagFieldInfo, kFieldCount> table{{
        {FieldId::Title, "Title", K::Text, "title", 30, "TIT2", "TIT2", "Edit1", "Label2", nullptr,
         "--title", "the title", "T", "title", "%2", "%T", TagField::Title},
        {FieldId::Artist, "Artist", K::Text, "artist", 30, "TPE1", "TPE1", "Edit2", "Label3",
         nullptr, "--artist", "the artist", "A", "artist", "%1", "%A", TagField::Artist},
        {FieldId::Album, "Album", K::Text, "album", 30, "TALB", "TALB", "Edit3", "Label4", nullptr,
         "--album", "the album", "A", "album", "%3", "%AL", TagField::Album},
        {FieldId::Year, "Year", K::Text, "year", 4, "TYER", "TDRC", "Edit4", "Label5", nullptr,
         "--year", "the year", "Y", "year", "%4", "%Y", std::nullopt},
        {FieldId::Track, "Track", K::NumberWithTotal, "track", 3, "TRCK", "TRCK", "Edit8", "Label7",
         nullptr, "--track", "the track number", "N", "track", "%5", "%TR", std::nullopt},
        {FieldId::Genre, "Genre", K::Genre, "genre", 0, "TCON", "TCON", "Edit5", "Label6", nullptr,
         "--genre", nullptr, nullptr, "genre", nullptr, "%G", std::nullopt},
        {FieldId::Comment, "Comment", K::DescribedText, "comment", 30, "COMM", "COMM", "Memo1",
         "Label8", "Comment", "--comment", "the comment", "TEXT", "comment", "%6", "%C",
         std::nullopt},
        {FieldId::Composer, "Composer", K::Text, nullptr, 0, "TCOM", "TCOM", "Edit9", "Label9",
         nullptr, "--composer", "the composer (ID3v2)", "C", "composer", nullptr, nullptr,
         std::nullopt},
        {FieldId::Copyright, "Copyright", K::Text, nullptr, 0, "TCOP", "TCOP", "Edit11", "Label10",
         nullptr, "--copyright", "the copyright (ID3v2)", "C", "copyright", nullptr, nullptr,
         std::nullopt},
        {FieldId::URL, "URL", K::Text, nullptr, 0, "WXXX", "WXXX", "Edit12", "Label11", "URL",
         "--url", "the URL (ID3v2)", "U", "link", nullptr, nullptr, std::nullopt},
        {FieldId::EncodedBy, "Encoded by", K::Text, nullptr, 0, "TENC", "TENC", "Edit13", "Label12",
         "EncodedBy", "--encoded-by", "Encoded by (ID3v2)", "E", "encoder", nullptr, nullptr,
         std::nullopt},
    }};
    return table;
}

namespace {

// Takes the column as a pointer to member, so one scan serves them all. The null test must come
// first: comparing a string_view with a null char pointer is undefined. If two rows shared an
// entry, the earlier one would win.
const TagFieldInfo* FindBy(const char* TagFieldInfo::*column, std::string_view value) {
    const auto& fields = TagFields();
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const TagFieldInfo& f) {
        return f.*column != nullptr && value == f.*column;
    });
    return found == fields.end() ? nullptr : &*found;
}

}  // namespace

const TagFieldInfo* FieldByJsonKey(std::string_view key) {
    return FindBy(&TagFieldInfo::jsonKey, key);
}

const TagFieldInfo* FieldByNameCode(std::string_view code) {
    return FindBy(&TagFieldInfo::nameCode, code);
}

const TagFieldInfo* FieldByRenamerCode(std::string_view code) {
    return FindBy(&TagFieldInfo::renamerCode, code);
}

const TagFieldInfo* FieldByControl(std::string_view objectName) {
    return FindBy(&TagFieldInfo::control, objectName);
}

const std::array<FieldId, 6>& NameCodeFields() {
    static const std::array<FieldId, 6> fields = [] {
        std::array<FieldId, 6> byCode{};
        for (std::size_t i = 0; i < byCode.size(); ++i) {
            // Two characters without a terminating zero, hence the explicit length below. For i =
            // 0 this is "%1", which finds Artist; for i = 1 it is "%2", which finds Title.
            const char code[] = {'%', static_cast<char>('1' + i)};
            // The result is dereferenced at once, so the table must keep a row for each code from
            // "%1" to "%6".
            byCode[i] = FieldByNameCode(std::string_view(code, sizeof code))->id;
        }
        return byCode;
    }();
    return fields;
}

std::uint8_t GenreByteOf(std::string_view name) {
    // Compares exactly, case included, and the first match wins. The index has to fit a byte and
    // stay below 255, the value that means no match.
    for (std::size_t i = 0; i < ID3v1GenreNames.size(); ++i)
        if (name == ID3v1GenreNames[i])
            return static_cast<std::uint8_t>(i);
    return 255;
}

}  // namespace qv
