// ID3v1 and ID3v2 behind the tag-format interface, over the public API of their objects.
#include "tools/mp3/TagFormat.h"

#include "core/StrToInt.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"

namespace qv {
namespace {

std::string TrackText(std::uint8_t track) {
    return track == 0 ? std::string() : std::to_string(track);
}

std::uint8_t TrackByte(const std::string& track) {
    return track.empty() ? 0 : static_cast<std::uint8_t>(StrToInt(track) & 0xFF);
}

}  // namespace

bool Id3v1Format::Exists() const {
    return tag_.Exists();
}

std::string Id3v1Format::Read(FieldId id) const {
    switch (id) {
        case FieldId::Title:
            return tag_.Title();
        case FieldId::Artist:
            return tag_.Artist();
        case FieldId::Album:
            return tag_.Album();
        case FieldId::Year:
            return tag_.Year();
        case FieldId::Track:
            return TrackText(tag_.Track());
        case FieldId::Genre:
            return tag_.Genre();
        case FieldId::Comment:
            return tag_.Comment();
        default:
            return {};
    }
}

void Id3v1Format::Write(FieldId id, const TagValues& values) {
    const std::string& text = values[id];
    switch (id) {
        case FieldId::Title:
            tag_.SetTitle(text);
            break;
        case FieldId::Artist:
            tag_.SetArtist(text);
            break;
        case FieldId::Album:
            tag_.SetAlbum(text);
            break;
        case FieldId::Year:
            tag_.SetYear(text);
            break;
        case FieldId::Track:
            tag_.SetTrack(TrackByte(text));
            break;
        case FieldId::Genre:
            tag_.SetGenreID(values.genreId);
            break;
        case FieldId::Comment:
            tag_.SetComment(text);
            break;
        default:
            break;
    }
}

bool Id3v2Format::Exists() const {
    return tag_.Exists();
}

std::string Id3v2Format::Read(FieldId id) const {
    switch (id) {
        case FieldId::Title:
            return tag_.Title();
        case FieldId::Artist:
            return tag_.Artist();
        case FieldId::Album:
            return tag_.Album();
        case FieldId::Year:
            return tag_.Year();
        case FieldId::Track:
            return TrackText(tag_.Track());
        case FieldId::Genre:
            return tag_.Genre();
        case FieldId::Comment:
            return tag_.Comment();
        case FieldId::Composer:
            return tag_.Composer();
        case FieldId::Copyright:
            return tag_.Copyright();
        case FieldId::URL:
            return tag_.Link();
        case FieldId::EncodedBy:
            return tag_.Encoder();
    }
    return {};
}

void Id3v2Format::Write(FieldId id, const TagValues& values) {
    const std::string& text = values[id];
    switch (id) {
        case FieldId::Title:
            tag_.SetTitle(text);
            break;
        case FieldId::Artist:
            tag_.SetArtist(text);
            break;
        case FieldId::Album:
            tag_.SetAlbum(text);
            break;
        case FieldId::Year:
            tag_.SetYear(text);
            break;
        case FieldId::Track:
            tag_.SetTrack(TrackByte(text));
            break;
        case FieldId::Genre:
            tag_.SetGenre(text);
            break;
        case FieldId::Comment:
            tag_.SetComment(text);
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
    }
}

void CopyFields(const TagFormat& from, TagFormat& to) {
    TagValues values;
    for (const TagFieldInfo& f : TagFields())
        if (from.Holds(f.id))
            values[f.id] = from.Read(f.id);
    values.genreId = GenreByteOf(values[FieldId::Genre]);
    for (const TagFieldInfo& f : TagFields())
        if (from.Holds(f.id) && to.Holds(f.id))
            to.Write(f.id, values);
}

}  // namespace qv
