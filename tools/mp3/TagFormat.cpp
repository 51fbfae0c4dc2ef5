// ID3v1 and ID3v2 behind the tag-format interface, over the public API of their objects.
#include "tools/mp3/TagFormat.h"

#include <optional>

#include "core/StrToInt.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"

namespace qv {
namespace {

// Adapts the two tag objects to one interface that reads and writes fields as text. Both adapters
// first try the shared templates, which work on either tag class because the setters and getters
// have the same names, and then handle what is left: the genre, and for ID3v2 the fields it alone
// holds. CopyFields uses just the interface, gathering the source's values before it writes to the
// target. Track number 0 stands for no track and is shown as empty text.
std::string TrackText(std::uint8_t track) {
    return track == 0 ? std::string() : std::to_string(track);
}

std::uint8_t TrackByte(const std::string& track) {
    // Numbers above 255 wrap: "300" becomes 44, and "256" becomes 0, the same as no track. Empty
    // text is caught first because StrToInt needs a number.
    return track.empty() ? 0 : static_cast<std::uint8_t>(StrToInt(track) & 0xFF);
}

// The fields both tags hold, read and written alike (the genre is written apart: ID3v1
// keeps a byte of the list, ID3v2 a text). False, or nothing, for a field of one tag only.
template <class Tag>
std::optional<std::string> ReadShared(const Tag& tag, FieldId id) {
    switch (id) {
        case FieldId::Title:
            return tag.Title();
        case FieldId::Artist:
            return tag.Artist();
        case FieldId::Album:
            return tag.Album();
        case FieldId::Year:
            return tag.Year();
        case FieldId::Track:
            return TrackText(tag.Track());
        case FieldId::Genre:
            return tag.Genre();
        case FieldId::Comment:
            return tag.Comment();
        default:
            // Nothing is distinct from an empty text: it tells the caller that the field is not
            // shared, while an empty text is a shared field without a value.
            return std::nullopt;
    }
}

template <class Tag>
bool WriteShared(Tag& tag, FieldId id, const std::string& text) {
    switch (id) {
        case FieldId::Title:
            tag.SetTitle(text);
            return true;
        case FieldId::Artist:
            tag.SetArtist(text);
            return true;
        case FieldId::Album:
            tag.SetAlbum(text);
            return true;
        case FieldId::Year:
            tag.SetYear(text);
            return true;
        case FieldId::Track:
            tag.SetTrack(TrackByte(text));
            return true;
        case FieldId::Comment:
            tag.SetComment(text);
            return true;
        // The genre lands here too, although ReadShared handles it, since the tags take it in
        // different forms; each Write deals with it after a false.
        default:
            return false;
    }
}

}  // namespace

bool Id3v1Format::Exists() const {
    return tag_.Exists();
}

std::string Id3v1Format::Read(FieldId id) const {
    return ReadShared(tag_, id).value_or(std::string());
}

void Id3v1Format::Write(FieldId id, const TagValues& values) {
    // WriteShared also returns false for fields ID3v1 lacks, such as the composer, hence the
    // second test. The byte comes from genreId, not from the genre's text, so a caller must set
    // both to agree.
    if (!WriteShared(tag_, id, values[id]) && id == FieldId::Genre)
        tag_.SetGenreID(values.genreId);
}

bool Id3v2Format::Exists() const {
    return tag_.Exists();
}

std::string Id3v2Format::Read(FieldId id) const {
    // A shared field ends here even when its text is empty; the switch below sees just the rest.
    if (std::optional<std::string> shared = ReadShared(tag_, id))
        return *shared;
    switch (id) {
        case FieldId::Composer:
            return tag_.Composer();
        case FieldId::Copyright:
            return tag_.Copyright();
        case FieldId::URL:
            return tag_.Link();
        case FieldId::EncodedBy:
            return tag_.Encoder();
        default:
            return {};
    }
}

void Id3v2Format::Write(FieldId id, const TagValues& values) {
    const std::string& text = values[id];
    if (WriteShared(tag_, id, text))
        return;
    switch (id) {
        case FieldId::Genre:
            tag_.SetGenre(text);
            break;
        case FieldId::Composer:
            tag_.SetComposer(text);
            break;
        case FieldId::Copyright:
            tag_.SetCopyright(text);
            break;
        case FieldId::URL:
            tag_.SetLink(text);
            break;
        case FieldId::EncodedBy:
            tag_.SetEncoder(text);
            break;
        default:
            break;
    }
}

void CopyFields(const TagFormat& from, TagFormat& to) {
    TagValues values;
    for (const TagFieldInfo& f : TagFields())
        if (from.Holds(f.id))
            values[f.id] = from.Read(f.id);
    // Must come between the two loops: the ID3v1 writer takes the genre from this byte. A genre
    // name that is not in the list, possible when copying from ID3v2, becomes 255.
    values.genreId = GenreByteOf(values[FieldId::Genre]);
    for (const TagFieldInfo& f : TagFields())
        if (from.Holds(f.id) && to.Holds(f.id))
            to.Write(f.id, values);
}

}  // namespace qv
