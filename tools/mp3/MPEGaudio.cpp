// Finding the first MPEG audio frame after the ID3v2 tag, its VBR header, an encoder
// signature near the end of the stream, and the encoder guess made from them.
#include "tools/mp3/MPEGaudio.h"

#include "tools/mp3/SynchData.h"
#include "tools/mp3/TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qv {

// Locates the audio stream behind the leading ID3v2 tags and infers which encoder made it.
// ReadFromFile resets the object, reads both kinds of tag, then reuses one block buffer from read
// to read: FindFrame searches it for a header confirmed by a second one, and when that frame
// carries no VBR header the buffer is refilled from the file's end for FindVendorID. The results
// stay in members, which EncoderID and Encoder only interpret, so a read has to come first.
// EncoderID returns an index into the names here, so their order must match its numbers.
const std::array<const char*, 7> EncoderNames = {"Unknown", "Xing", "Other", "LAME",
                                                 "Blade",   "GoGo", "Shine"};

namespace {

// kbit/s by bit-rate index: MPEG-1 Layers I, II, III, then the lower sampling
// frequencies' Layer I and their shared row for Layers II and III.
constexpr int kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};

// The row is the raw VersionID, so the reserved version needs its row of zeros: it makes
// FrameSampleRate, and through it FrameLength, return 0.
constexpr int kSampleRates[4][3] = {{11025, 12000, 8000},    // MPEG 2.5
                                    {0, 0, 0},               // reserved
                                    {22050, 24000, 16000},   // MPEG-2
                                    {44100, 48000, 32000}};  // MPEG-1

constexpr std::uint8_t kVersion1 = 3, kLayerI = 3, kMono = 3;

using synchdata::ReadBigEndian;

bool Starts(std::string_view text, const char* prefix) {
    // A text shorter than four bytes, even an empty one, compares unequal instead of failing; the
    // prefix must have at least four characters.
    return text.substr(0, 4) == std::string_view(prefix, 4);
}

// Where a Xing or Info header starts, counted from the frame start: after the side
// information, whose size depends on the version and the channel mode.
std::size_t SideInfoOffset(const FrameInfo& frame) {
    // Four header bytes plus the side information: 17 bytes for mono and 32 otherwise in MPEG-1
    // (21, 36), 9 and 17 at the lower sampling frequencies (13, 21).
    if (frame.VersionID == kVersion1)
        return frame.ModeID == kMono ? 21 : 36;
    return frame.ModeID == kMono ? 13 : 21;
}

// Fraunhofer's encoder puts its VBRI header 32 bytes after the 4-byte frame header,
// whatever the version and the channel mode.
constexpr std::size_t kVBRIOffset = 4 + 32;

// The zero bytes after the tags that are passed over before the stream search, at most:
// enough for any padding a program leaves, without reading a file of zeros to its end.
constexpr std::int64_t kMostZerosSkipped = std::int64_t{1} << 20;

// Whether the first four bytes of a VBR header's vendor name an encoder.
bool KnownVendor(const VBRData& vbr) {
    const std::string_view vendor = vbr.VendorID;
    return Starts(vendor, "LAME") || Starts(vendor, "GOGO") || Starts(vendor, "MPGE");
}

// Fills the block from offset with what the file has there; the rest stays zero.
bool ReadBlock(const mp3io::Source& file, std::int64_t offset, std::uint8_t* block,
               std::size_t& got) {
    if (!file.ReadInto(offset, MPEGBufferSize, reinterpret_cast<char*>(block), got))
        return false;
    // The buffer is reused between reads, so a short read would otherwise leave old bytes behind
    // that could pass for a frame. Zeros cannot, since a header starts with 0xFF.
    std::memset(block + got, 0, MPEGBufferSize - got);
    return true;
}

// Where the stream search starts: after the ID3v2 tag read (ending at start) and every
// tag that follows it (some programs put a new tag in front of the old one), and after
// zero bytes there (padding left outside a tag), so that the search meets the first frame,
// which holds the VBR header, and not one further on.
std::int64_t StreamStart(const mp3io::Source& file, std::int64_t start) {
    const std::int64_t size = file.Size();
    std::int64_t zerosSkipped = 0;
    std::string bytes;
    while (start < size && file.ReadAt(start, 10, bytes) && !bytes.empty()) {
        const std::int64_t tag = ID3v2TagSize(bytes);
        if (tag > 0) {
            // A tag cut short is searched: its end is not known.
            if (tag > size - start)
                break;
            start += tag;
            continue;
        }
        if (bytes[0] != '\0' || zerosSkipped >= kMostZerosSkipped)
            break;
        static constexpr std::size_t kChunk = 65536;
        if (!file.ReadAt(start,
                         static_cast<std::size_t>(
                             std::min<std::int64_t>(kChunk, kMostZerosSkipped - zerosSkipped)),
                         bytes))
            break;
        const auto zeros = static_cast<std::int64_t>(
            std::find_if(bytes.begin(), bytes.end(), [](char b) { return b != '\0'; }) -
            bytes.begin());
        start += zeros;
        zerosSkipped += zeros;
    }
    return start;
}

}  // namespace

bool IsFrameHeader(const std::uint8_t* h) {
    // Free format (bit-rate index 0) is refused because the length of such a frame cannot be
    // computed, and FindFrame needs it to reach the confirming header.
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 &&
           ((h[1] >> 1) & 3) != 0 && (h[2] >> 4) != 15 && (h[2] >> 4) != 0 &&
           ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

void DecodeFrameHeader(const std::uint8_t* h, FrameInfo& frame) {
    std::memcpy(frame.Data, h, 4);
    frame.VersionID = (h[1] >> 3) & 3;
    frame.LayerID = (h[1] >> 1) & 3;
    // The stored bit is inverted: 0 means that a CRC is present, so 0xFA gives true and 0xFB
    // false.
    frame.ProtectionBit = (h[1] & 1) == 0;
    frame.BitRateID = h[2] >> 4;
    frame.SampleRateID = (h[2] >> 2) & 3;
    frame.PaddingBit = (h[2] >> 1) & 1;
    frame.PrivateBit = h[2] & 1;
    frame.ModeID = h[3] >> 6;
    frame.ModeExtensionID = (h[3] >> 4) & 3;
    frame.CopyrightBit = (h[3] >> 3) & 1;
    frame.OriginalBit = (h[3] >> 2) & 1;
    frame.EmphasisID = h[3] & 3;
}

int FrameBitRate(const FrameInfo& frame) {
    // DecodeFrameHeader does not validate, and ResetData stores a reserved version on purpose, so
    // the indices are checked before they reach the table.
    if (frame.VersionID == 1 || frame.VersionID > 3 || frame.LayerID == 0 || frame.LayerID > 3 ||
        frame.BitRateID > 15)
        return 0;
    int row;
    if (frame.VersionID == kVersion1)
        row = 3 - frame.LayerID;  // Layer I (3) -> 0, II -> 1, III -> 2
    else
        row = frame.LayerID == kLayerI ? 3 : 4;
    return kBitRates[row][frame.BitRateID];
}

int FrameSampleRate(const FrameInfo& frame) {
    if (frame.VersionID > 3 || frame.SampleRateID > 2)
        return 0;
    return kSampleRates[frame.VersionID][frame.SampleRateID];
}

std::uint16_t FrameLength(const FrameInfo& frame) {
    const int sampleRate = FrameSampleRate(frame);
    if (sampleRate == 0)
        return 0;
    double coefficient;
    if (frame.VersionID == kVersion1)
        coefficient = frame.LayerID == kLayerI ? 48 : 144;
    else
        coefficient = frame.LayerID == kLayerI ? 24 : 72;
    const int padding = frame.PaddingBit ? (frame.LayerID == kLayerI ? 4 : 1) : 0;
    // The fraction is dropped before padding is added: 144 * 128 * 1000 / 44100 = 417.96 gives
    // 417, or 418 with the Layer III padding byte.
    const double length = coefficient * FrameBitRate(frame) * 1000.0 / sampleRate;
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(length) + padding);
}

void FindFrame(const std::uint8_t* buffer, FrameInfo& frame, VBRData& vbr) {
    frame = FrameInfo();
    for (std::size_t p = 0; p <= MPEGBufferSize - MaxFrameLength; ++p) {
        if (!IsFrameHeader(buffer + p))
            continue;
        DecodeFrameHeader(buffer + p, frame);
        const std::size_t length = FrameLength(frame);
        const std::size_t next = p + length;
        if (length == 0 || next + 4 > MPEGBufferSize || !IsFrameHeader(buffer + next))
            continue;
        frame.Found = true;
        frame.Position = static_cast<std::int64_t>(p);
        frame.Size = static_cast<std::uint16_t>(length);
        frame.Xing =
            std::all_of(buffer + p + 4, buffer + p + 10, [](std::uint8_t b) { return b == 0; });
        // The headers lie well inside the block: q + 127 < 1729 + 36 + 128.
        const std::uint8_t* q = buffer + p + SideInfoOffset(frame);
        const std::uint8_t* v = buffer + p + kVBRIOffset;
        vbr = VBRData();
        if (std::memcmp(q, "Xing", 4) == 0 || std::memcmp(q, "Info", 4) == 0) {
            vbr.Found = true;
            std::memcpy(vbr.ID, q, 4);
            vbr.Frames = ReadBigEndian(q + 8);
            vbr.Bytes = ReadBigEndian(q + 12);
            vbr.Scale = q[119];
            vbr.VendorID.assign(reinterpret_cast<const char*>(q + 120), 8);
        } else if (std::memcmp(v, "VBRI", 4) == 0) {
            // "VBRI", version (2 bytes), delay (2), quality (2), bytes (4), frames (4).
            vbr.Found = true;
            std::memcpy(vbr.ID, "VBRI", 4);
            vbr.Scale = v[9];
            vbr.Bytes = ReadBigEndian(v + 10);
            vbr.Frames = ReadBigEndian(v + 14);
        }
        return;
    }
}

std::string FindVendorID(const std::uint8_t* buffer, int frameSize) {
    // The signature nearest the end of the block wins; memrchr finds each candidate from
    // the end without looking at every position in between.
    if (frameSize < 0)
        return {};
    const std::int64_t last = static_cast<std::int64_t>(MPEGBufferSize) - 8;
    // With a 417-byte frame the candidates start between 3450 - 834 = 2616 and 3450; the clamp
    // keeps large frames from reaching before the buffer.
    const std::int64_t first = std::max<std::int64_t>(0, last - 2 * std::int64_t{frameSize});
    const char* lo = reinterpret_cast<const char*>(buffer) + first;
    auto lastOf = [lo](const char* end, char lead, const char* signature) -> const char* {
        while (end > lo) {
            const auto* at = static_cast<const char*>(::memrchr(lo, lead, end - lo));
            if (at == nullptr || std::memcmp(at, signature, 4) == 0)
                return at;
            // The end is exclusive, so the failed candidate is left out of the next search and the
            // loop always moves backward.
            end = at;
        }
        return nullptr;
    };
    // One past the last permitted start, which leaves eight readable bytes for even the latest
    // match.
    const char* end = reinterpret_cast<const char*>(buffer) + last + 1;
    const char* lame = lastOf(end, 'L', "LAME");
    const char* gogo = lastOf(end, 'G', "GOGO");
    if (lame != nullptr && (gogo == nullptr || lame > gogo))
        return std::string(lame, 8);
    if (gogo != nullptr)
        return "GOGO";
    return {};
}

void TMPEGaudio::ResetStream() {
    vendorID_.clear();
    vbr_ = VBRData();
    frame_ = FrameInfo();
    bitRate_ = 0;
    frame_.VersionID = 1;
    frame_.SampleRateID = 3;
    frame_.ModeID = 4;
    frame_.ModeExtensionID = 4;
    frame_.EmphasisID = 2;
}

void TMPEGaudio::ResetData() {
    fileLength_ = 0;
    ResetStream();
    id3v1_.ResetData();
    id3v2_.ResetData();
}

bool TMPEGaudio::ReadFromFile(const std::filesystem::path& fileName, TagsWithoutFrame tags) {
    ResetData();
    bool result = false;
    [&] {
        // One open serves the two tag readers and the stream reads.
        const mp3io::Source file(fileName);
        const bool v1Read = id3v1_.ReadFromSource(file);
        // A file too short for an ID3v1 record may still be a whole ID3v2 tag.
        const bool v2Read =
            (v1Read || tags == TagsWithoutFrame::Kept) && id3v2_.ReadFromSource(file);
        fileLength_ = std::max<std::int64_t>(file.Size(), 0);
        if (!v1Read || !v2Read || file.Size() < 0)
            return;
        const std::int64_t start = StreamStart(file, id3v2_.Size());
        std::uint8_t block[MPEGBufferSize];
        std::size_t got = 0;
        if (!ReadBlock(file, start, block, got))
            return;
        const auto find = [&] {
            FindFrame(block, frame_, vbr_);
            bitRate_ = FrameBitRate(frame_);
            if (frame_.Found && std::string_view(vbr_.ID, 4) == "Info") {
                FrameInfo audio;
                DecodeFrameHeader(block + frame_.Position + frame_.Size, audio);
                bitRate_ = FrameBitRate(audio);
            }
        };
        find();
        if (!frame_.Found && got == MPEGBufferSize) {
            // Around the middle of what follows the tags, never inside them.
            if (!ReadBlock(file, start + (fileLength_ - start) / 2, block, got))
                return;
            find();
        }
        if (frame_.Found && !vbr_.Found) {
            const std::int64_t end = fileLength_ - static_cast<std::int64_t>(MPEGBufferSize) -
                                     (id3v1_.Exists() ? 128 : 0);
            if (!ReadBlock(file, end, block, got))
                return;
            vendorID_ = FindVendorID(block, frame_.Size);
        }
        result = true;
    }();
    if (!frame_.Found) {
        if (tags == TagsWithoutFrame::Kept)
            ResetStream();
        else
            ResetData();
    }
    return result;
}

std::uint8_t TMPEGaudio::EncoderID() const {
    if (!frame_.Found)
        return 0;
    std::uint8_t id;
    if (vbr_.Found) {
        id = 0;
        const std::string_view vendor = vbr_.VendorID;
        const std::string_view vbrId(vbr_.ID, 4);
        if (Starts(vendor, "LAME"))
            id = 3;
        if (Starts(vendor, "GOGO"))
            id = 5;
        if (Starts(vendor, "MPGE"))
            id = 5;
        if (vbrId == "Xing" && !KnownVendor(vbr_))
            id = 1;
        // Xing's encoder never wrote "Info": LAME's header written by another program.
        if (vbrId == "Info" && !KnownVendor(vbr_))
            id = 2;
        if (vbrId == "VBRI")
            id = 2;
        return id;
    }
    const FrameInfo& f = frame_;
    // Without a VBR header the guess rests on header flags. Each later test overrides the earlier
    // ones, so their order is their priority, and a signature from the stream's end comes last
    // because it outranks the flags.
    id = (f.OriginalBit && f.ProtectionBit) ? 3 : 2;
    if (bitRate_ <= 160 && f.ModeID == 0)
        id = 4;
    if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit)
        id = 1;
    if (f.Xing && f.OriginalBit)
        id = 1;
    if (f.ModeID == 2 && f.ProtectionBit)
        id = 6;
    if (Starts(vendorID_, "LAME"))
        id = 3;
    if (Starts(vendorID_, "GOGO"))
        id = 5;
    return id;
}

std::string TMPEGaudio::Encoder() const {
    const std::uint8_t id = EncoderID();
    std::string text = EncoderNames[id];
    // vendorID_ is filled only when there was no VBR header, so at most one of the two strings has
    // content.
    const std::string& source = vendorID_.empty() ? vbr_.VendorID : vendorID_;
    const auto digit = [&source](std::size_t i) { return source[i] >= '0' && source[i] <= '9'; };
    // The size test must come first, as the digit checks index without bounds: "LAME3.90" yields
    // "LAME 3.90", while a LAME guessed from flags has no signature and stays plain.
    if (id == 3 && source.size() >= 8 && digit(4) && source[5] == '.' && digit(6) && digit(7))
        text += " " + source.substr(4, 4);
    return text;
}

}  // namespace qv
