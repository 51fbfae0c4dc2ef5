// Reading ID3v2.2/2.3/2.4 tags into the twelve fields and the carried-over frames, and
// writing ID3v2.3 tags by rebuilding the file.
#include "tools/mp3/ID3v2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/SynchData.h"
#include "tools/mp3/TagFile.h"

namespace qv {

const std::array<const char*, 12> ID3v2FrameIDs = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                                   "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX"};

namespace {

using synchdata::AppendBigEndian;
using synchdata::AppendSynchSafe;
using synchdata::ReadBigEndian;
using synchdata::ReadSynchSafe;
using synchdata::Resynchronise;

// Byte 5 of the 10-byte tag header.
struct TagFlag {
    // Bit 7: the tag is unsynchronised; from ID3v2.4 on, every frame of it is.
    static constexpr std::uint8_t kUnsynchronisation = 0x80;
    // Bit 6: an extended header follows the tag header (ID3v2.3 and 2.4).
    static constexpr std::uint8_t kExtendedHeader = 0x40;
    // Bit 6 of an ID3v2.2 tag: the whole tag is compressed.
    static constexpr std::uint8_t kCompressionV22 = 0x40;
    // Bit 4: a 10-byte footer follows the tag (ID3v2.4).
    static constexpr std::uint8_t kFooter = 0x10;
};

// Byte 8 of an ID3v2.3 frame header, the frame's status.
struct FrameStatusV23 {
    static constexpr std::uint8_t kTagAlterPreservation = 0x80;   // bit 7
    static constexpr std::uint8_t kFileAlterPreservation = 0x40;  // bit 6
    static constexpr std::uint8_t kReadOnly = 0x20;               // bit 5
};

// Byte 9 of an ID3v2.3 frame header, the frame's format.
struct FrameFormatV23 {
    static constexpr std::uint8_t kCompression = 0x80;  // bit 7: a 4-byte decompressed size leads
    static constexpr std::uint8_t kEncryption = 0x40;   // bit 6: a method byte follows
    static constexpr std::uint8_t kGrouping = 0x20;     // bit 5: a group byte follows
};

// Byte 8 of an ID3v2.4 frame header, the frame's status.
struct FrameStatusV24 {
    static constexpr std::uint8_t kTagAlterPreservation = 0x40;   // bit 6
    static constexpr std::uint8_t kFileAlterPreservation = 0x20;  // bit 5
    static constexpr std::uint8_t kReadOnly = 0x10;               // bit 4
};

// Byte 9 of an ID3v2.4 frame header, the frame's format. The extra bytes the flags call
// for precede the content in this order: group byte, method byte, data length.
struct FrameFormatV24 {
    static constexpr std::uint8_t kGrouping = 0x40;           // bit 6: a group byte
    static constexpr std::uint8_t kCompression = 0x08;        // bit 3
    static constexpr std::uint8_t kEncryption = 0x04;         // bit 2: a method byte
    static constexpr std::uint8_t kUnsynchronisation = 0x02;  // bit 1
    static constexpr std::uint8_t kDataLength = 0x01;         // bit 0: a synch-safe length
};

enum Slot {
    kTitle,
    kArtist,
    kAlbum,
    kTrack,
    kYear,
    kGenre,
    kComment,
    kComposer,
    kEncoder,
    kCopyright,
    kLanguage,
    kLink
};

bool IsControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// Length of the terminator of a string in the given text encoding.
std::size_t TerminatorLength(std::uint8_t encoding) {
    return encoding == 1 || encoding == 2 ? 2 : 1;
}

// Position of the terminator of the string at the start of bytes; npos when there is none.
std::size_t FindTerminator(std::string_view bytes, std::uint8_t encoding) {
    if (TerminatorLength(encoding) == 1)
        return bytes.find('\0');
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return i;
    return std::string_view::npos;
}

// One string (no terminator) of the given encoding as UTF-16 units: ISO-8859-1 (0),
// UTF-16 with a byte order mark (1; little-endian without one), UTF-16BE (2), UTF-8 (3).
std::u16string Utf16Units(std::string_view bytes, std::uint8_t encoding) {
    std::u16string units;
    if (encoding == 3)
        return Utf8ToUtf16(bytes);
    if (encoding != 1 && encoding != 2) {
        units.reserve(bytes.size());
        for (const char c : bytes)
            units += static_cast<char16_t>(static_cast<unsigned char>(c));
        return units;
    }
    bool bigEndian = encoding == 2;
    if (encoding == 1 && bytes.size() >= 2) {
        const unsigned char b0 = static_cast<unsigned char>(bytes[0]);
        const unsigned char b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            bytes.remove_prefix(2);
        } else if (b0 == 0xFF && b1 == 0xFE) {
            bytes.remove_prefix(2);
        }
    }
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]);
        const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return units;
}

// One string (no terminator) of the given encoding as text of the program's code page.
std::string DecodeString(std::string_view bytes, std::uint8_t encoding) {
    switch (encoding) {
        case 1:
        case 2:
            return FromUtf16(Utf16Units(bytes, encoding));
        case 3:
            return FromUtf8(bytes);
        default:
            return FromLatin1(bytes);
    }
}

// Appends UTF-16 units in an ID3v2.3 encoding: ISO-8859-1 (0; every unit fits) or
// UTF-16 with a byte order mark (1), without a terminator.
void AppendEncoded(std::string& out, std::u16string_view units, std::uint8_t encoding) {
    if (encoding == 0) {
        for (const char16_t unit : units)
            out += static_cast<char>(unit);
        return;
    }
    out += "\xFF\xFE";
    for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

// Splits bytes into the strings they hold (each ended by a terminator or the end).
std::vector<std::string> DecodeStrings(std::string_view bytes, std::uint8_t encoding) {
    std::vector<std::string> out;
    while (!bytes.empty()) {
        const std::size_t end = FindTerminator(bytes, encoding);
        if (end == std::string_view::npos) {
            out.push_back(DecodeString(bytes, encoding));
            break;
        }
        out.push_back(DecodeString(bytes.substr(0, end), encoding));
        bytes.remove_prefix(end + TerminatorLength(encoding));
    }
    return out;
}

// The text of a text frame. ID3v2.4 separates several values by terminators; they are
// joined by "/" as ID3v2.3 writes them. Earlier versions end the text at its terminator.
std::string DecodeTextFrame(std::string_view content, int version) {
    if (content.empty())
        return {};
    const std::uint8_t encoding = static_cast<std::uint8_t>(content[0]);
    if (version < 4) {
        const std::string_view text = content.substr(1);
        return DecodeString(text.substr(0, FindTerminator(text, encoding)), encoding);
    }
    std::vector<std::string> values = DecodeStrings(content.substr(1), encoding);
    while (!values.empty() && values.back().empty())
        values.pop_back();
    if (values.empty())
        return {};
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            joined += '/';
        joined += values[i];
    }
    return joined;
}

// Every value of a text frame, trimmed: the strings its terminators separate (ID3v2.4
// defines them; ID3v2.3 writers put them there too), without the empty ones some writers
// leave after the last.
std::vector<std::string> DecodeTextValues(std::string_view content) {
    if (content.empty())
        return {};
    std::vector<std::string> values =
        DecodeStrings(content.substr(1), static_cast<std::uint8_t>(content[0]));
    for (std::string& value : values)
        value = Trim(value);
    while (!values.empty() && values.back().empty())
        values.pop_back();
    return values;
}

// Text after the description of a COMM (skip 3 language bytes) or WXXX frame. Without a
// terminator after the description, everything after the fixed bytes is the text.
std::string DecodeDescribedFrame(std::string_view content, std::size_t fixed, bool latin1Text) {
    if (content.empty())
        return {};
    const std::uint8_t encoding = static_cast<std::uint8_t>(content[0]);
    std::string_view rest = content.substr(std::min(content.size(), 1 + fixed));
    const std::size_t end = FindTerminator(rest, encoding);
    if (end != std::string_view::npos)
        rest.remove_prefix(end + TerminatorLength(encoding));
    const std::uint8_t textEncoding = latin1Text ? 0 : encoding;
    std::vector<std::string> values = DecodeStrings(rest, textEncoding);
    return values.empty() ? std::string() : values.front();
}

int SlotOf(std::string_view id) {
    for (std::size_t i = 0; i < ID3v2FrameIDs.size(); ++i)
        if (id == ID3v2FrameIDs[i])
            return static_cast<int>(i);
    return -1;
}

// ID3v2.2 ids and their ID3v2.3 equivalents (frames of the same content layout).
struct IdPair {
    const char* v22;
    const char* v23;
};
constexpr IdPair kV22Ids[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"},
    {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"},
    {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"}};

const char* V23IdOf(std::string_view v22) {
    for (const IdPair& p : kV22Ids)
        if (v22 == p.v22)
            return p.v23;
    return nullptr;
}

// An ID3v2.2 picture names its image format in three letters; ID3v2.3 wants a MIME type.
bool PictureToV23(std::string_view data, std::string& out) {
    if (data.size() < 5)
        return false;
    std::string format(data.substr(1, 3));
    std::string mime;
    if (format == "-->") {
        mime = format;
    } else {
        std::string lower;
        for (char c : format)
            lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        mime = lower == "jpg" ? "image/jpeg" : "image/" + lower;
    }
    out.assign(1, data[0]);
    out += mime;
    out += '\0';
    out.append(data.substr(4));
    return true;
}

// Whether a COMM (fixed: the 3 language bytes) or WXXX frame's description is empty: the
// user's own comment or link, as opposed to those players keep for themselves (iTunNORM,
// iTunSMPB, a "note", a shop's address...).
bool HasEmptyDescription(std::string_view content, std::size_t fixed) {
    if (content.size() <= 1 + fixed)
        return true;
    const std::uint8_t encoding = static_cast<std::uint8_t>(content[0]);
    const std::string_view rest = content.substr(1 + fixed);
    return DecodeString(rest.substr(0, FindTerminator(rest, encoding)), encoding).empty();
}

// Stores a handled frame's text. Returns true for a frame that is not the field's but must
// be carried over as it stands: a comment or a link with a description. The comment and
// the link shown are the last ones without a description; a file whose only comments have
// one shows no comment, so an edit never turns a player's comment into the user's.
// The values of a text field gather those of every frame of its id, the genre names for
// TCON.
bool StoreSlot(TagInfo& info, int slot, std::string_view content) {
    std::vector<std::string>& values = info.FrameValues[slot];
    if (slot == kComment || slot == kLink) {
        const std::size_t fixed = slot == kComment ? 3 : 0;
        if (!HasEmptyDescription(content, fixed))
            return true;
        std::string text(Trim(DecodeDescribedFrame(content, fixed, slot == kLink)));
        values.clear();
        if (!text.empty())
            values.push_back(text);
        info.FrameText[slot] = std::move(text);
    } else {
        for (std::string& value : DecodeTextValues(content)) {
            if (slot != kGenre) {
                values.push_back(std::move(value));
                continue;
            }
            for (std::string& name : GenreNames(value))
                values.push_back(std::move(name));
        }
        info.FrameText[slot] = JoinTagValues(values);
    }
    info.FrameFound[slot] = true;
    return false;
}

// Whether the bytes are those of a frame id: capital letters and digits, a letter first.
bool IsFrameId(std::string_view id) {
    return !id.empty() && id[0] >= 'A' && id[0] <= 'Z' &&
           std::all_of(id.begin(), id.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Whether the bytes at the end of a frame (up to a frame header's worth; fewer at the end
// of the tag) start another frame or the padding: all zeros.
bool FrameOrPadding(std::string_view next) {
    if (next.empty())
        return true;  // the tag ends there
    if (next.size() >= 4 && IsFrameId(next.substr(0, 4)))
        return true;
    return next.find_first_not_of('\0') == std::string_view::npos;
}

// The content size of the ID3v2.4 frame whose 10-byte header starts at pos of a tag body of
// end bytes; next(at) gives up to 10 bytes of the body at at. The standard makes the size
// synch-safe, but some widely used players wrote plain 32-bit sizes into ID3v2.4 tags. As
// the common readers do, a size with a byte's top bit set is a plain one, and so is one
// whose synch-safe reading does not end on a frame or the padding while its plain one does.
template <class Next>
std::uint32_t FrameSizeV24(std::string_view header, std::size_t pos, std::size_t end, Next next) {
    const std::uint32_t plain = ReadBigEndian(header, 4);
    if (plain & 0x80808080u)
        return plain;
    const std::uint32_t synchSafe = ReadSynchSafe(header, 4);
    if (synchSafe == plain)
        return plain;
    const auto endsOnFrame = [&](std::uint32_t size) {
        const std::uint64_t at = std::uint64_t{pos} + 10 + size;
        return at <= end && FrameOrPadding(next(static_cast<std::size_t>(at)));
    };
    return endsOnFrame(synchSafe) || !endsOnFrame(plain) ? synchSafe : plain;
}

// Where the frames of a tag body end (at pos): the tag was read whole when only zero
// bytes of padding follow.
void NoteFramesEnd(std::string_view body, std::size_t pos, TagInfo& info) {
    if (pos < body.size() && body.find_first_not_of('\0', pos) != std::string_view::npos)
        info.ReadWhole = false;
}

// The frames of an ID3v2.2 or 2.3 tag body (resynchronised, extended header skipped).
void ParseFramesV22V23(std::string_view body, int version, TagInfo& info) {
    const std::size_t header = version == 2 ? 6 : 10;
    const std::size_t idLength = version == 2 ? 3 : 4;
    std::size_t pos = 0;
    while (pos + header <= body.size()) {
        if (body[pos] < 'A' || body[pos] > 'Z')
            break;  // padding
        const std::string_view id = body.substr(pos, idLength);
        const std::uint32_t size = ReadBigEndian(body, pos + idLength, version == 2 ? 3 : 4);
        if (size > body.size() - pos - header)
            break;  // runs past the tag
        const std::string_view data = body.substr(pos + header, size);
        const std::uint8_t status = version == 2 ? 0 : static_cast<std::uint8_t>(body[pos + 8]);
        const std::uint8_t format = version == 2 ? 0 : static_cast<std::uint8_t>(body[pos + 9]);
        pos += header + size;
        if (version == 2) {
            const char* v23 = V23IdOf(id);
            if (!v23) {
                info.Uncarriable = true;
                continue;
            }
            const int slot = SlotOf(v23);
            const bool field = slot >= 0 && !StoreSlot(info, slot, data);
            ID3v2Frame frame;
            frame.id = v23;
            if (id == "PIC") {
                if (!PictureToV23(data, frame.data)) {
                    info.Uncarriable = true;
                    continue;
                }
            } else {
                frame.data.assign(data);
            }
            (field ? info.SlotFrames[slot] : info.OtherFrames).push_back(std::move(frame));
            continue;
        }
        const int slot = SlotOf(id);
        // Compressed or encrypted content cannot be read as text; it is carried as it is.
        // A group byte precedes the content of a grouped frame.
        const std::string_view content = (format & FrameFormatV23::kGrouping)
                                             ? data.substr(std::min<std::size_t>(1, size))
                                             : data;
        const bool readable =
            (format & (FrameFormatV23::kCompression | FrameFormatV23::kEncryption)) == 0;
        const bool field = slot >= 0 && readable && !StoreSlot(info, slot, content);
        // Some writers put the ID3v2.4 recording time into ID3v2.3 tags too.
        if (id == "TDRC" && readable)
            info.RecordingTime = DecodeTextFrame(content, version);
        ID3v2Frame frame;
        frame.id.assign(id);
        frame.flags[0] = status;
        frame.flags[1] = format;
        frame.data.assign(data);
        (field ? info.SlotFrames[slot] : info.OtherFrames).push_back(std::move(frame));
    }
    NoteFramesEnd(body, pos, info);
}

// The frames of an ID3v2.4 tag body. allUnsynchronised: the tag header's flag, which
// says every frame is unsynchronised.
void ParseFramesV24(std::string_view body, bool allUnsynchronised, TagInfo& info) {
    std::size_t pos = 0;
    while (pos + 10 <= body.size()) {
        if (body[pos] < 'A' || body[pos] > 'Z')
            break;
        const std::string_view id = body.substr(pos, 4);
        const std::uint32_t size =
            FrameSizeV24(body.substr(pos, 10), pos, body.size(),
                         [body](std::size_t at) { return body.substr(at, 10); });
        const std::uint8_t status = static_cast<std::uint8_t>(body[pos + 8]);
        const std::uint8_t format = static_cast<std::uint8_t>(body[pos + 9]);
        if (size > body.size() - pos - 10)
            break;
        std::string_view data = body.substr(pos + 10, size);
        pos += 10 + size;

        const bool grouped = format & FrameFormatV24::kGrouping,
                   compressed = format & FrameFormatV24::kCompression,
                   encrypted = format & FrameFormatV24::kEncryption,
                   unsynchronised =
                       (format & FrameFormatV24::kUnsynchronisation) || allUnsynchronised,
                   hasLength = format & FrameFormatV24::kDataLength;
        const std::size_t extras = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (hasLength ? 4 : 0);
        if (extras > data.size()) {
            info.Uncarriable = true;
            continue;
        }
        std::size_t at = 0;
        const char group = grouped ? data[at++] : 0;
        const char method = encrypted ? data[at++] : 0;
        std::uint32_t dataLength = 0;
        if (hasLength) {
            dataLength = ReadSynchSafe(data, at);
            at += 4;
        }
        const std::string payload =
            unsynchronised ? Resynchronise(data.substr(at)) : std::string(data.substr(at));
        const int slot = SlotOf(id);
        const bool field =
            slot >= 0 && !compressed && !encrypted && !StoreSlot(info, slot, payload);
        if (!compressed && !encrypted) {
            if (id == "TDRC")
                info.RecordingTime = DecodeTextFrame(payload, 4);
        }
        if (compressed && !hasLength) {
            // ID3v2.3 needs the decompressed size, which only decompressing would tell.
            info.Uncarriable = true;
            continue;
        }
        ID3v2Frame frame;
        frame.id.assign(id);
        // The same flags in their ID3v2.3 places; the extra bytes go in ID3v2.3 order.
        const auto statusBit = [status](std::uint8_t v24, std::uint8_t v23) {
            return (status & v24) ? v23 : std::uint8_t{0};
        };
        frame.flags[0] = static_cast<std::uint8_t>(
            statusBit(FrameStatusV24::kTagAlterPreservation,
                      FrameStatusV23::kTagAlterPreservation) |
            statusBit(FrameStatusV24::kFileAlterPreservation,
                      FrameStatusV23::kFileAlterPreservation) |
            statusBit(FrameStatusV24::kReadOnly, FrameStatusV23::kReadOnly));
        frame.flags[1] = static_cast<std::uint8_t>((compressed ? FrameFormatV23::kCompression : 0) |
                                                   (encrypted ? FrameFormatV23::kEncryption : 0) |
                                                   (grouped ? FrameFormatV23::kGrouping : 0));
        if (compressed)
            AppendBigEndian(frame.data, dataLength);
        if (encrypted)
            frame.data += method;
        if (grouped)
            frame.data += group;
        frame.data += payload;
        frame.fromV24 = true;
        (field ? info.SlotFrames[slot] : info.OtherFrames).push_back(std::move(frame));
    }
    NoteFramesEnd(body, pos, info);
}

// Parses the bytes after the 10-byte header (tagBytes: as many as the tag size covers).
void ParseTag(std::string_view tagBytes, TagInfo& info) {
    const int version = info.Version;
    const std::uint8_t flags = info.Flags;
    if (version < 2 || version > 4) {
        info.Uncarriable = !tagBytes.empty();
        return;
    }
    std::string resynchronised;
    std::string_view body = tagBytes;
    if (version < 4 && (flags & TagFlag::kUnsynchronisation)) {
        resynchronised = Resynchronise(body);
        body = resynchronised;
    }
    if (version == 4 && (flags & TagFlag::kFooter))
        body.remove_suffix(std::min<std::size_t>(10, body.size()));
    if (version == 2 && (flags & TagFlag::kCompressionV22)) {
        info.Uncarriable = true;  // no known way to read a compressed ID3v2.2 tag
        return;
    }
    // Some writers set the flag of an extended header that is not there: a frame follows
    // the tag header, whose id no extended header's size could start with.
    if (version > 2 && (flags & TagFlag::kExtendedHeader) && !IsFrameId(body.substr(0, 4))) {
        if (body.size() < 4)
            return;
        // Its size leaves out the size field in ID3v2.3 and counts it in ID3v2.4.
        const std::uint64_t skip =
            version == 3 ? 4ull + ReadBigEndian(body, 0) : std::uint64_t{ReadSynchSafe(body, 0)};
        if (skip > body.size()) {
            info.Uncarriable = true;
            return;
        }
        body.remove_prefix(static_cast<std::size_t>(skip));
    }
    if (version == 4)
        ParseFramesV24(body, flags & TagFlag::kUnsynchronisation, info);
    else
        ParseFramesV22V23(body, version, info);
}

std::string Utf16WithBom(std::string_view text) {
    std::string out;
    AppendEncoded(out, ToUtf16(text), 1);
    return out;
}

// A decimal integer with an optional sign, in the 32-bit range; 0 when it is not one.
std::int64_t ParseTrackNumber(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return 0;
    std::int64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
        if (number > std::int64_t{1} << 31)
            return 0;
    }
    if (!negative && number > std::numeric_limits<std::int32_t>::max())
        return 0;
    return negative ? -number : number;
}

// The number a track frame's text names ("7/12" gives 7): its low 8 bits.
std::uint8_t TrackNumber(std::string_view text) {
    return static_cast<std::uint8_t>(ParseTrackNumber(text.substr(0, text.find('/'))) & 0xFF);
}

void AppendFrame(std::string& tag, std::string_view id, const std::uint8_t flags[2],
                 std::string_view content) {
    tag.append(id);
    AppendBigEndian(tag, static_cast<std::uint32_t>(content.size()));
    tag += static_cast<char>(flags[0]);
    tag += static_cast<char>(flags[1]);
    tag.append(content);
}

}  // namespace

std::string JoinTagValues(const std::vector<std::string>& values) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            joined += kTagValueSeparator;
        joined += values[i];
    }
    return joined;
}

std::vector<std::string> GenreNames(std::string_view value) {
    // The name of a reference: a number of the list, "RX" or "CR"; nullopt for no reference.
    const auto named = [](std::string_view ref) -> std::optional<std::string> {
        if (ref == "RX")
            return "Remix";
        if (ref == "CR")
            return "Cover";
        if (ref.empty() || ref.size() > 3 ||
            !std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const std::size_t number = std::stoul(std::string(ref));
        return number < ID3v1GenreNames.size() ? ID3v1GenreNames[number] : "";
    };
    if (const std::optional<std::string> name = named(value))
        return name->empty() ? std::vector<std::string>() : std::vector<std::string>{*name};
    std::vector<std::string> names;
    std::string_view rest = value;
    while (rest.starts_with('(') && !rest.starts_with("((")) {
        const std::size_t close = rest.find(')');
        const std::optional<std::string> name =
            close == std::string_view::npos ? std::nullopt : named(rest.substr(1, close - 1));
        if (!name)
            break;
        if (!name->empty())
            names.push_back(*name);
        rest.remove_prefix(close + 1);
    }
    if (rest.starts_with("(("))
        rest.remove_prefix(1);
    // A text after the references refines them and is the genre shown.
    if (!rest.empty())
        return {std::string(rest)};
    return names;
}

std::int64_t ID3v2TagSize(std::string_view bytes) {
    if (bytes.size() < 10 || !bytes.starts_with("ID3"))
        return 0;
    // The size bytes are taken whole, as the tag was always measured here.
    const auto byte = [bytes](std::size_t i) {
        return std::int64_t{static_cast<unsigned char>(bytes[i])};
    };
    std::int64_t total = (byte(6) << 21) + (byte(7) << 14) + (byte(8) << 7) + byte(9) + 10;
    if (bytes[3] == 4 && (static_cast<std::uint8_t>(bytes[5]) & TagFlag::kFooter))
        total += 10;
    return total;
}

bool ReadID3v2Tag(const std::filesystem::path& fileName, TagInfo& info, std::int64_t& tagSize) {
    return ReadID3v2Tag(mp3io::Source(fileName), info, tagSize);
}

namespace {

// Whether a frame's content is read for display: the handled frames, the recording time
// (the year's other source) and every comment.
bool ShownFrame(std::string_view id) {
    return SlotOf(id) >= 0 || id == "TDRC";
}

// What the stream reader reads first after the tag (its two-frame block, rounded up).
constexpr std::size_t kStreamLookahead = 4096;

// The frames of an ID3v2.3 or 2.4 tag for display, without reading the content of frames
// that are not shown: frame headers are read one by one (from the cached head of the file
// for most tags), the content only of the frames shown. Skipped frames stand in the body
// handed to the parser with their headers and an empty content. False when the tag is of
// a form this walk does not take (ID3v2.2, unsynchronised, extended header): it is then
// read whole.
bool ReadShownFrames(const mp3io::Source& file, std::int64_t total, TagInfo& info,
                     std::string& body) {
    const int version = info.Version;
    if ((version != 3 && version != 4) ||
        (info.Flags & (TagFlag::kUnsynchronisation | TagFlag::kExtendedHeader)))
        return false;
    std::int64_t end = total;
    if (version == 4 && (info.Flags & TagFlag::kFooter))
        end -= 10;
    std::int64_t pos = 10;
    std::string headerBytes, contentBytes;
    // From the cached blocks without a copy where they hold the bytes.
    const auto read = [&file](std::int64_t at, std::size_t count,
                              std::string& buffer) -> std::optional<std::string_view> {
        if (auto view = file.Peek(at, count); view && view->size() == count)
            return view;
        if (!file.ReadAt(at, count, buffer) || buffer.size() != count)
            return std::nullopt;
        return std::string_view(buffer);
    };
    while (pos + 10 <= end) {
        // The rest of the tag is read with the block the stream reader reads after it.
        file.ExpectReads(pos, static_cast<std::size_t>(total - pos) + kStreamLookahead);
        const auto headerView = read(pos, 10, headerBytes);
        if (!headerView)
            return false;
        std::string header(*headerView);
        if (header[0] < 'A' || header[0] > 'Z')
            break;  // padding
        std::uint32_t size = ReadBigEndian(header, 4, 4);
        if (version == 4) {
            // Which reading of the size ends on a frame: the bytes there are read with the
            // block the next frame's header comes from.
            std::string nextBytes;
            const auto next = [&](std::size_t at) {
                const auto from = static_cast<std::int64_t>(at);
                file.ExpectReads(from, static_cast<std::size_t>(total - from) + kStreamLookahead);
                const auto count = static_cast<std::size_t>(std::min<std::int64_t>(10, end - from));
                return read(from, count, nextBytes).value_or(std::string_view());
            };
            size = FrameSizeV24(header, static_cast<std::size_t>(pos),
                                static_cast<std::size_t>(end), next);
            file.ExpectReads(pos, static_cast<std::size_t>(total - pos) + kStreamLookahead);
            // The parser reads the sizes of the body it is given as synch-safe ones.
            if (size < (std::uint32_t{1} << 28))
                header.replace(4, 4, synchdata::SynchSafeBytes(size));
        }
        if (size > end - pos - 10) {
            body += header;  // runs past the tag: the parser stops here
            break;
        }
        if (ShownFrame(std::string_view(header).substr(0, 4))) {
            const auto content = read(pos + 10, size, contentBytes);
            if (!content)
                return false;
            body += header;
            body += *content;
        } else {
            header.replace(4, 4, 4, '\0');
            body += header;
        }
        pos += 10 + size;
    }
    return true;
}

}  // namespace

bool ReadID3v2Tag(const mp3io::Source& file, TagInfo& info, std::int64_t& tagSize) {
    return ReadID3v2Tag(file, info, tagSize, /*forDisplay=*/false);
}

bool ReadID3v2Tag(const mp3io::Source& file, TagInfo& info, std::int64_t& tagSize,
                  bool forDisplay) {
    info = TagInfo();
    tagSize = 0;
    // One read takes the header and, for most files, the whole tag.
    static constexpr std::size_t kFirstRead = 8192;
    std::string firstRead;
    std::string_view header;
    if (const auto cached = file.Peek(0, kFirstRead)) {
        header = *cached;
    } else {
        if (!file.ReadAt(0, kFirstRead, firstRead))
            return false;
        header = firstRead;
    }
    if (header.size() < 10)
        return false;
    std::memcpy(info.ID, header.data(), 3);
    info.Version = static_cast<std::uint8_t>(header[3]);
    info.Revision = static_cast<std::uint8_t>(header[4]);
    info.Flags = static_cast<std::uint8_t>(header[5]);
    for (int i = 0; i < 4; ++i)
        info.Size[i] = static_cast<std::uint8_t>(header[6 + i]);
    info.FileSize = file.Size();
    const std::int64_t total = ID3v2TagSize(header);
    if (total == 0)
        return true;
    if (total > info.FileSize) {
        // A tag cut short: the frames the file holds are shown. A write keeps its bytes
        // after the new tag, so nothing in it is lost.
        if (forDisplay) {
            static constexpr std::int64_t kMostRead = std::int64_t{1} << 20;
            std::string rest;
            if (file.ReadAt(10, static_cast<std::size_t>(std::min(info.FileSize - 10, kMostRead)),
                            rest))
                ParseTag(rest, info);
        }
        return true;
    }
    tagSize = total;
    std::string tagBytes;
    if (forDisplay && static_cast<std::size_t>(total) > header.size() &&
        ReadShownFrames(file, total, info, tagBytes)) {
        ParseTag(tagBytes, info);
        return true;
    }
    tagBytes.clear();
    if (static_cast<std::size_t>(total) <= header.size()) {
        ParseTag(header.substr(10, static_cast<std::size_t>(total - 10)), info);
        return true;
    }
    if (!file.ReadAt(10, static_cast<std::size_t>(total - 10), tagBytes)) {
        info.Uncarriable = true;
        return true;
    }
    ParseTag(tagBytes, info);
    return true;
}

void TID3v2::ResetData() {
    exists_ = false;
    trackText_.clear();
    refusal_.clear();
    versionID_ = 0;
    size_ = 0;
    title_.clear();
    artist_.clear();
    album_.clear();
    track_ = 0;
    year_.clear();
    genre_.clear();
    comment_.clear();
    composer_.clear();
    encoder_.clear();
    copyright_.clear();
    language_.clear();
    link_.clear();
    otherFrames_.clear();
    values_ = {};
    several_ = {};
}

void TID3v2::SetTitle(std::string_view text) {
    title_ = Trim(text);
}
void TID3v2::SetArtist(std::string_view text) {
    artist_ = Trim(text);
}
void TID3v2::SetAlbum(std::string_view text) {
    album_ = Trim(text);
}
void TID3v2::SetYear(std::string_view text) {
    year_ = Trim(text);
}
void TID3v2::SetGenre(std::string_view text) {
    genre_ = Trim(text);
}
void TID3v2::SetComment(std::string_view text) {
    comment_ = Trim(text);
}
void TID3v2::SetComposer(std::string_view text) {
    composer_ = Trim(text);
}
void TID3v2::SetEncoder(std::string_view text) {
    encoder_ = Trim(text);
}
void TID3v2::SetCopyright(std::string_view text) {
    copyright_ = Trim(text);
}
void TID3v2::SetLink(std::string_view text) {
    link_ = Trim(text);
}

bool TID3v2::ReadFromFile(const std::filesystem::path& fileName) {
    return ReadFromSource(mp3io::Source(fileName));
}

bool TID3v2::ReadFromSource(const mp3io::Source& file) {
    ResetData();
    TagInfo info;
    std::int64_t tagSize = 0;
    if (!ReadID3v2Tag(file, info, tagSize, /*forDisplay=*/true))
        return false;
    if (std::memcmp(info.ID, "ID3", 3) != 0)
        return true;
    exists_ = true;
    versionID_ = info.Version;
    size_ = tagSize;
    TakeFields(info);
    otherFrames_ = std::move(info.OtherFrames);
    return true;
}

void TID3v2::TakeFields(const TagInfo& info) {
    const auto& t = info.FrameText;
    title_ = Trim(t[kTitle]);
    artist_ = Trim(t[kArtist]);
    album_ = Trim(t[kAlbum]);
    year_ = Trim(t[kYear]);
    if (!info.FrameFound[kYear] && !info.RecordingTime.empty()) {
        const std::string_view time = Trim(info.RecordingTime);
        year_ = Trim(time.substr(0, time.find('-')));
    }
    composer_ = Trim(t[kComposer]);
    encoder_ = Trim(t[kEncoder]);
    copyright_ = Trim(t[kCopyright]);
    language_ = Trim(t[kLanguage]);
    comment_ = Trim(t[kComment]);
    link_ = Trim(t[kLink]);

    // The track frame's first value names the number.
    trackText_ = info.FrameValues[kTrack].empty() ? std::string() : info.FrameValues[kTrack][0];
    track_ = TrackNumber(trackText_);
    // The text after genre references keeps its leading blanks.
    genre_ = t[kGenre];
    values_ = info.FrameValues;
    for (std::size_t slot = 0; slot < several_.size(); ++slot)
        several_[slot] = info.FrameValues[slot].size() > 1 || info.SlotFrames[slot].size() > 1;
}

std::string TID3v2::FieldText(int slot) const {
    switch (slot) {
        case kTitle:
            return title_;
        case kArtist:
            return artist_;
        case kAlbum:
            return album_;
        case kTrack:
            return std::to_string(track_);
        case kYear:
            return year_;
        case kGenre:
            return genre_;
        case kComment:
            return comment_;
        case kComposer:
            return composer_;
        case kEncoder:
            return encoder_;
        case kCopyright:
            return copyright_;
        case kLanguage:
            return language_;
        default:
            return link_;
    }
}

bool TID3v2::HoldsSeveralValues() const {
    for (int slot = 0; slot < static_cast<int>(several_.size()); ++slot)
        if (several_[slot] && FieldText(slot) == JoinTagValues(values_[slot]))
            return true;
    return false;
}

std::vector<std::string> TID3v2::Values(std::string_view frameId) const {
    const int slot = SlotOf(frameId);
    if (slot < 0)
        return {};
    if (slot == kTrack)
        return track_ == 0 ? std::vector<std::string>() : std::vector<std::string>{FieldText(slot)};
    const std::string text = FieldText(slot);
    if (text == JoinTagValues(values_[slot]))
        return values_[slot];
    return text.empty() ? std::vector<std::string>() : std::vector<std::string>{text};
}

namespace {

// The year a recording time ("2004-05-06T...") names.
std::string_view YearOf(std::string_view time) {
    time = Trim(time);
    return Trim(time.substr(0, time.find('-')));
}

// The fields of the frames whose texts are rewritten for ID3v2.3, after the encoding byte:
// a digit n: n bytes as they are; 'L' an ISO-8859-1 string and its zero byte; 'S' a
// string of the frame's encoding and its terminator; 'T' the texts of the frame's encoding
// up to the end; 'B' the bytes up to the end as they are; 'Y' up to the end, strings each
// followed by a 4-byte time stamp (synchronised lyrics). Null for frames without texts.
const char* TextLayout(std::string_view id) {
    static constexpr std::pair<const char*, const char*> kLayouts[] = {
        {"TXXX", "ST"},  {"WXXX", "SB"},      {"COMM", "3ST"},  {"USLT", "3ST"},
        {"USER", "3T"},  {"APIC", "L1SB"},    {"GEOB", "LSSB"}, {"SYLT", "311Y"},
        {"OWNE", "L8T"}, {"COMR", "L8L1SSLB"}};
    for (const auto& [frameId, layout] : kLayouts)
        if (id == frameId)
            return layout;
    return id.starts_with('T') ? "T" : nullptr;
}

// The strings of a text field (each ended by a terminator or the end); trailing empty
// ones, which some writers leave after the last value, are dropped.
std::vector<std::u16string> TextValues(std::string_view bytes, std::uint8_t encoding) {
    std::vector<std::u16string> values;
    while (!bytes.empty()) {
        const std::size_t end = FindTerminator(bytes, encoding);
        values.push_back(Utf16Units(bytes.substr(0, end), encoding));
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + TerminatorLength(encoding));
    }
    while (!values.empty() && values.back().empty())
        values.pop_back();
    return values;
}

// Appends values in an ID3v2.3 encoding, a terminator between two (each UTF-16 value with
// its byte order mark, as readers of several values want it).
void AppendValues(std::string& out, const std::vector<std::u16string>& values,
                  std::uint8_t encoding) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.append(TerminatorLength(encoding), '\0');
        AppendEncoded(out, values[i], encoding);
    }
}

// The content of a frame laid out as layout says in its ID3v2.3 form: strings in UTF-8 or
// UTF-16BE become UTF-16 with a byte order mark; the several values of a text stay
// separated by terminators. nullopt when nothing needs to change or the content does not
// follow the layout (it is then carried as it is).
std::optional<std::string> TextsToV23(std::string_view content, const char* layout) {
    if (content.empty() || static_cast<std::uint8_t>(content[0]) > 3)
        return std::nullopt;
    const auto encoding = static_cast<std::uint8_t>(content[0]);
    // ISO-8859-1 and UTF-16 are ID3v2.3 encodings: nothing changes.
    if (encoding <= 1)
        return std::nullopt;
    const std::uint8_t target = encoding == 0 ? 0 : 1;
    std::string out(1, static_cast<char>(target));
    std::string_view rest = content.substr(1);
    const auto string = [&](std::string_view bytes) {
        AppendEncoded(out, Utf16Units(bytes, encoding), target);
        out.append(TerminatorLength(target), '\0');
    };
    for (const char* field = layout; *field; ++field) {
        const std::size_t end = *field == 'L'   ? rest.find('\0')
                                : *field == 'S' ? FindTerminator(rest, encoding)
                                                : 0;
        switch (*field) {
            case 'L':
                if (end == std::string_view::npos)
                    return std::nullopt;
                out.append(rest.substr(0, end + 1));
                rest.remove_prefix(end + 1);
                break;
            case 'S':
                if (end == std::string_view::npos)
                    return std::nullopt;
                string(rest.substr(0, end));
                rest.remove_prefix(end + TerminatorLength(encoding));
                break;
            case 'T':
                AppendValues(out, TextValues(rest, encoding), target);
                rest = {};
                break;
            case 'B':
                out.append(rest);
                rest = {};
                break;
            case 'Y':
                while (!rest.empty()) {
                    const std::size_t stop = FindTerminator(rest, encoding);
                    if (stop == std::string_view::npos ||
                        rest.size() < stop + TerminatorLength(encoding) + 4)
                        return std::nullopt;
                    string(rest.substr(0, stop));
                    rest.remove_prefix(stop + TerminatorLength(encoding));
                    out.append(rest.substr(0, 4));
                    rest.remove_prefix(4);
                }
                break;
            default: {
                const auto count = static_cast<std::size_t>(*field - '0');
                if (rest.size() < count)
                    return std::nullopt;
                out.append(rest.substr(0, count));
                rest.remove_prefix(count);
            }
        }
    }
    return out;
}

// The ID3v2.3 form of an ID3v2.4 genre: a value that is a bare number, "RX" or "CR"
// becomes the reference "(17)", "(RX)"; the rest as TextsToV23 has it. nullopt when
// nothing changes.
std::optional<std::string> GenreToV23(std::string_view content) {
    if (content.empty() || static_cast<std::uint8_t>(content[0]) > 3)
        return std::nullopt;
    const auto encoding = static_cast<std::uint8_t>(content[0]);
    std::vector<std::u16string> values = TextValues(content.substr(1), encoding);
    bool changed = encoding > 1;
    for (std::u16string& value : values) {
        const bool reference = value == u"RX" || value == u"CR" ||
                               (!value.empty() && value.size() <= 3 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char16_t c) { return c >= u'0' && c <= u'9'; }));
        if (reference) {
            value = u"(" + value + u")";
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    const std::uint8_t target = encoding == 0 ? 0 : 1;
    std::string out(1, static_cast<char>(target));
    AppendValues(out, values, target);
    return out;
}

// The ID3v2.4 text frames that ID3v2.3 has no frame for: carried as TXXX frames described
// by their id.
bool WithoutV23Form(std::string_view id) {
    static constexpr const char* kIds[] = {"TDEN", "TDRL", "TDTG", "TMOO", "TPRO", "TSST"};
    return std::any_of(std::begin(kIds), std::end(kIds),
                       [id](const char* v24) { return id == v24; });
}

// The description of a TXXX frame's content.
std::u16string UserTextDescription(std::string_view content) {
    if (content.empty())
        return {};
    const auto encoding = static_cast<std::uint8_t>(content[0]);
    const std::string_view rest = content.substr(1);
    return Utf16Units(rest.substr(0, FindTerminator(rest, encoding)), encoding);
}

// The content of the TXXX frame described by id that carries a text frame's content, in
// an ID3v2.3 encoding.
std::string AsUserText(std::string_view id, std::string_view content) {
    const auto encoding = static_cast<std::uint8_t>(content[0]);
    std::string user(1, content[0]);
    const std::u16string description(id.begin(), id.end());
    if (encoding == 1 || encoding == 2) {
        for (const char16_t unit : description) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            user += encoding == 1 ? std::string{low, high} : std::string{high, low};
        }
        if (encoding == 1)
            user.insert(1, "\xFF\xFE");
    } else {
        user.append(id);
    }
    user.append(TerminatorLength(encoding), '\0');
    user.append(content.substr(1));
    return TextsToV23(user, "ST").value_or(user);
}

// The parts of an ID3v2.4 time stamp ("yyyy-MM-ddTHH:mm:ss", any tail left out) that
// ID3v2.3 frames hold: the date as DDMM (TDAT) and the time as HHMM (TIME).
struct TimeParts {
    std::string date, time;
};
TimeParts TimePartsOf(std::string_view stamp) {
    stamp = Trim(stamp.substr(0, stamp.find('/')));
    const auto digits = [stamp](std::size_t at, std::size_t count) {
        return at + count <= stamp.size() &&
               std::all_of(stamp.begin() + static_cast<std::ptrdiff_t>(at),
                           stamp.begin() + static_cast<std::ptrdiff_t>(at + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    TimeParts parts;
    if (!digits(0, 4) || stamp.substr(4, 1) != "-" || !digits(5, 2) || stamp.substr(7, 1) != "-" ||
        !digits(8, 2))
        return parts;
    parts.date = std::string(stamp.substr(8, 2)) + std::string(stamp.substr(5, 2));
    if (stamp.substr(10, 1) == "T" && digits(11, 2) && stamp.substr(13, 1) == ":" && digits(14, 2))
        parts.time = std::string(stamp.substr(11, 2)) + std::string(stamp.substr(14, 2));
    return parts;
}

// Appends the frames carried over in their ID3v2.3 forms (see BuildTag); yearWritten is
// the year of the tag's TYER frame. False when a frame is too large for a frame size.
bool AppendCarriedFrames(std::string& frames, const std::vector<ID3v2Frame>& carried,
                         std::string_view yearWritten) {
    const auto has = [&carried](std::string_view id) {
        return std::any_of(carried.begin(), carried.end(),
                           [id](const ID3v2Frame& f) { return f.id == id; });
    };
    const auto readable = [](const ID3v2Frame& f) {
        return (f.flags[1] & (FrameFormatV23::kCompression | FrameFormatV23::kEncryption)) == 0;
    };
    // The content after the group byte of a grouped frame.
    const auto contentOf = [](const ID3v2Frame& f) {
        const std::string_view data = f.data;
        return (f.flags[1] & FrameFormatV23::kGrouping)
                   ? data.substr(std::min<std::size_t>(1, data.size()))
                   : data;
    };
    const auto textFrame = [&frames](std::string_view id, const ID3v2Frame& from,
                                     std::string_view text) {
        const std::uint8_t flags[2] = {from.flags[0], 0};
        AppendFrame(frames, id, flags, '\0' + std::string(text));
    };
    // The people of TIPL and TMCL, pairs of a role and a name, go into one IPLS where the
    // first of them stands (unless the tag has an IPLS of its own, which is kept).
    const bool people = !has("IPLS");
    bool peopleWritten = false;
    for (const ID3v2Frame& f : carried) {
        if (f.data.size() > 0xFFFFFFFFu)
            return false;
        if (!readable(f)) {
            AppendFrame(frames, f.id, f.flags, f.data);
            continue;
        }
        const std::string_view content = contentOf(f);
        const int version = f.fromV24 ? 4 : 3;
        if (f.id == "TDRC") {
            const std::string stamp = DecodeTextFrame(content, version);
            if (YearOf(stamp) != yearWritten)
                continue;  // readers that prefer it would show the old year
            const TimeParts parts = TimePartsOf(stamp);
            if (!parts.date.empty() && !has("TDAT"))
                textFrame("TDAT", f, parts.date);
            if (!parts.time.empty() && !has("TIME"))
                textFrame("TIME", f, parts.time);
            continue;
        }
        if (f.id == "TDOR" && !has("TORY")) {
            const std::string stamp = DecodeTextFrame(content, version);
            const std::string_view year =
                YearOf(std::string_view(stamp).substr(0, stamp.find('/')));
            if (!year.empty() && FitsLatin1(year))
                textFrame("TORY", f, ToLatin1(year));
            continue;
        }
        if ((f.id == "TIPL" || f.id == "TMCL") && people) {
            if (peopleWritten)
                continue;
            peopleWritten = true;
            std::vector<std::u16string> names;
            std::uint8_t target = 0;
            for (const ID3v2Frame& g : carried) {
                if ((g.id != "TIPL" && g.id != "TMCL") || !readable(g) || contentOf(g).empty())
                    continue;
                const std::string_view data = contentOf(g);
                const auto encoding = static_cast<std::uint8_t>(data[0]);
                target = std::max<std::uint8_t>(target, encoding == 0 ? 0 : 1);
                std::vector<std::u16string> values = TextValues(data.substr(1), encoding);
                if (values.size() % 2)
                    values.emplace_back();
                names.insert(names.end(), values.begin(), values.end());
            }
            std::string list(1, static_cast<char>(target));
            for (const std::u16string& name : names) {
                AppendEncoded(list, name, target);
                list.append(TerminatorLength(target), '\0');
            }
            const std::uint8_t flags[2] = {f.flags[0], 0};
            AppendFrame(frames, "IPLS", flags, list);
            continue;
        }
        // The bytes before the content (a group byte).
        const std::string_view lead =
            std::string_view(f.data).substr(0, f.data.size() - content.size());
        if (f.id == "TCON" && f.fromV24) {
            if (std::optional<std::string> genre = GenreToV23(content)) {
                AppendFrame(frames, f.id, f.flags, std::string(lead) + *genre);
                continue;
            }
        }
        if (WithoutV23Form(f.id) && !content.empty() &&
            static_cast<std::uint8_t>(content[0]) <= 3) {
            // A TXXX of the same description holds that value already.
            const std::u16string description(f.id.begin(), f.id.end());
            if (std::none_of(carried.begin(), carried.end(), [&](const ID3v2Frame& g) {
                    return g.id == "TXXX" && readable(g) &&
                           UserTextDescription(contentOf(g)) == description;
                }))
                AppendFrame(frames, "TXXX", f.flags, std::string(lead) + AsUserText(f.id, content));
            continue;
        }
        const char* layout = TextLayout(f.id);
        const std::uint8_t encoding = content.empty() ? 0 : static_cast<std::uint8_t>(content[0]);
        if (layout && (f.fromV24 || encoding > 1)) {
            if (std::optional<std::string> texts = TextsToV23(content, layout)) {
                AppendFrame(frames, f.id, f.flags, std::string(lead) + *texts);
                continue;
            }
        }
        AppendFrame(frames, f.id, f.flags, f.data);
    }
    return true;
}

}  // namespace

std::string TID3v2::BuildTag(const std::vector<ID3v2Frame>& carried) const {
    return BuildTag({}, carried);
}

std::string TID3v2::BuildTag(const std::array<std::vector<ID3v2Frame>, 12>& kept,
                             const std::vector<ID3v2Frame>& carried) const {
    std::array<std::string, 12> content;
    // Encoding 0 (ISO-8859-1) when it can hold every character, else 1 (UTF-16 with BOM).
    const auto text = [](std::string_view value) {
        if (value.empty())
            return std::string();
        if (FitsLatin1(value))
            return '\0' + ToLatin1(value);
        return '\1' + Utf16WithBom(value);
    };
    // A field read from several values whose text now differs from them in letter case alone
    // (capitalised) keeps its values apart.
    const auto texts = [&](Slot slot, std::string_view value) {
        const std::vector<std::string>& read = values_[slot];
        if (!several_[slot] || read.size() < 2)
            return text(value);
        std::vector<std::string_view> parts;
        for (std::size_t from = 0;;) {
            const std::size_t at = value.find(kTagValueSeparator, from);
            parts.push_back(value.substr(from, at == std::string_view::npos ? at : at - from));
            if (at == std::string_view::npos)
                break;
            from = at + kTagValueSeparator.size();
        }
        bool latin = true;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts.size() != read.size() || !SameText(parts[i], read[i]))
                return text(value);
            latin = latin && FitsLatin1(parts[i]);
        }
        std::string out(1, latin ? '\0' : '\1');
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                out.append(latin ? 1 : 2, '\0');
            out += latin ? ToLatin1(parts[i]) : Utf16WithBom(parts[i]);
        }
        return out;
    };
    content[kTitle] = texts(kTitle, title_);
    content[kArtist] = texts(kArtist, artist_);
    content[kAlbum] = texts(kAlbum, album_);
    // The track frame's text as read when the number is the same ("02", "2/3"); another
    // number keeps its "/total".
    std::string track;
    if (track_ != 0) {
        const std::size_t slash = trackText_.find('/');
        if (!trackText_.empty() && TrackNumber(trackText_) == track_)
            track = trackText_;
        else
            track = std::to_string(track_) +
                    (slash == std::string::npos ? std::string() : trackText_.substr(slash));
    }
    content[kTrack] = text(track);
    content[kYear] = text(year_);
    content[kGenre] = text(genre_);
    if (!comment_.empty()) {
        // Language "eng", an empty description, then the comment.
        if (FitsLatin1(comment_))
            content[kComment] = std::string("\0eng\0", 5) + ToLatin1(comment_);
        else
            content[kComment] = std::string("\1eng\xFF\xFE\0\0", 8) + Utf16WithBom(comment_);
    }
    content[kComposer] = text(composer_);
    content[kEncoder] = text(encoder_);
    content[kCopyright] = text(copyright_);
    content[kLanguage] = text(language_);
    // A URL is ISO-8859-1 text whatever the encoding byte says.
    if (!link_.empty())
        content[kLink] = std::string(2, '\0') + ToLatin1(link_);

    std::string frames;
    const std::uint8_t noFlags[2] = {0, 0};
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (!kept[i].empty()) {
            if (!AppendCarriedFrames(frames, kept[i], year_))
                return {};
        } else if (!content[i].empty()) {
            AppendFrame(frames, ID3v2FrameIDs[i], noFlags, content[i]);
        }
    }
    if (!AppendCarriedFrames(frames, carried, year_))
        return {};
    if (frames.size() >= (std::size_t{1} << 28))
        return {};
    std::string tag = "ID3";
    tag += '\3';  // version 2.3.0
    tag += '\0';
    tag += '\0';  // no flags
    AppendSynchSafe(tag, static_cast<std::uint32_t>(frames.size()));
    return tag + frames;
}

bool TID3v2::TagToWrite(const mp3io::Source& file, std::string& tag, bool carryOver) {
    refusal_.clear();
    // Too short to hold a tag header: such a file is given no tag.
    if (file.Size() >= 0 && file.Size() < 10) {
        refusal_ = "shorter than 10 bytes, it can be given no ID3v2 tag; left unchanged";
        return false;
    }
    if (!carryOver) {
        tag = BuildTag({});
        return !tag.empty();
    }
    TagInfo info;
    std::int64_t tagSize = 0;
    if (!ReadID3v2Tag(file, info, tagSize))
        return false;
    // What was not understood would be lost: such a tag is left as it is.
    if (info.Uncarriable || !info.ReadWhole) {
        refusal_ = info.Uncarriable
                       ? "its ID3v2 tag holds what ID3v2.3 cannot carry; left unchanged"
                       : "its ID3v2 tag could not be read whole; left unchanged";
        return false;
    }
    // A field that holds the value the file's tag gives it keeps its frames as they were.
    TID3v2 read;
    read.TakeFields(info);
    std::array<std::vector<ID3v2Frame>, 12> kept;
    for (int slot = 0; slot < static_cast<int>(kept.size()); ++slot)
        if (Trim(read.FieldText(slot)) == Trim(FieldText(slot)))
            kept[slot] = std::move(info.SlotFrames[slot]);
    tag = BuildTag(kept, info.OtherFrames);
    return !tag.empty();
}

bool TID3v2::SaveToFile(const std::filesystem::path& fileName) {
    if (!FileExists(fileName))
        return false;
    const mp3io::Source file(fileName);
    mp3io::TagChange change;
    change.v2 = mp3io::TagChange::Action::Write;
    change.inPlace = mode_.inPlace;
    change.padding = mode_.padding;
    return TagToWrite(file, change.v2Tag) &&
           mp3io::ChangeTags(fileName.string(), file, change) == RunWrites::Status::Ok;
}

bool TID3v2::RemoveFromFile(const std::filesystem::path& fileName) {
    if (!FileExists(fileName))
        return false;
    const mp3io::Source file(fileName);
    TagInfo info;
    std::int64_t tagSize = 0;
    if (!ReadID3v2Tag(file, info, tagSize))
        return false;
    if (std::memcmp(info.ID, "ID3", 3) != 0)
        return false;
    mp3io::TagChange change;
    change.v2 = mp3io::TagChange::Action::Remove;
    return mp3io::ChangeTags(fileName.string(), file, change) == RunWrites::Status::Ok;
}

}  // namespace qv
