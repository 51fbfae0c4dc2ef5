// The MPEG audio stream of an MP3 file: its first confirmed frame header, a Xing or VBRI
// header in that frame, an encoder signature near the end, and the encoder guessed from them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"

namespace qv {

// The longest frame there is, and the read block (two of them).
constexpr std::size_t MaxFrameLength = 1729;
constexpr std::size_t MPEGBufferSize = 2 * MaxFrameLength;

// The header LAME and others write into the first frame: "Xing" (variable bit rate) and
// "Info" (constant bit rate) share one layout; "VBRI" is Fraunhofer's.
struct VBRData {
    bool Found = false;
    char ID[4] = {0, 0, 0, 0};  // "Xing", "Info" or "VBRI"
    std::uint32_t Frames = 0;
    std::uint32_t Bytes = 0;
    std::uint8_t Scale = 0;
    std::string VendorID;  // Xing, Info: the 8 bytes at offset 120 (LAME writes e.g. "LAME3.90")
};

struct FrameInfo {
    bool Found = false;
    std::int64_t Position = 0;  // within the searched block (it starts after tags and zeros)
    std::uint16_t Size = 0;
    bool Xing = false;  // the six bytes after the header are all zero
    std::uint8_t Data[4] = {0, 0, 0, 0};
    std::uint8_t VersionID = 0;  // 0 MPEG 2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    std::uint8_t LayerID = 0;    // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    bool ProtectionBit = false;  // a CRC follows the header
    std::uint16_t BitRateID = 0;
    std::uint16_t SampleRateID = 0;
    bool PaddingBit = false;
    bool PrivateBit = false;
    std::uint8_t ModeID = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    std::uint8_t ModeExtensionID = 0;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    std::uint8_t EmphasisID = 0;
};

extern const std::array<const char*, 7> EncoderNames;

// Whether the four bytes can start an MPEG audio frame (sync, no reserved or free values).
bool IsFrameHeader(const std::uint8_t* h);
// The header's fields (Found, Position and Xing are left as they are).
void DecodeFrameHeader(const std::uint8_t* h, FrameInfo& frame);
// Bit rate in kbit/s and sampling rate in Hz; 0 for reserved or invalid indices.
int FrameBitRate(const FrameInfo& frame);
int FrameSampleRate(const FrameInfo& frame);
// Frame length in bytes (0 when the sampling rate is not known).
std::uint16_t FrameLength(const FrameInfo& frame);

// Searches a block of MPEGBufferSize bytes for the first frame confirmed by a second
// header at its computed distance, and reads its Xing or VBRI header.
void FindFrame(const std::uint8_t* buffer, FrameInfo& frame, VBRData& vbr);
// Scans backward from the last eight bytes of the block for "LAME" plus four bytes, or
// "GOGO", up to twice the frame length; empty when neither is there.
std::string FindVendorID(const std::uint8_t* buffer, int frameSize);

// What ReadFromFile does with the tags of a file in which no frame is confirmed: they are
// emptied (such a file is not taken for an MP3), or kept, for a reader that shows what the
// file holds.
enum class TagsWithoutFrame { Emptied, Kept };

class TMPEGaudio {
  public:
    TMPEGaudio() { ResetData(); }

    void ResetData();
    // Reads both tags, then looks for the first frame after the ID3v2 tag, the tags that
    // follow it and any zero bytes after them.
    bool ReadFromFile(const std::filesystem::path& fileName,
                      TagsWithoutFrame tags = TagsWithoutFrame::Emptied);

    std::int64_t FileLength() const { return fileLength_; }
    const std::string& VendorID() const { return vendorID_; }
    const VBRData& VBR() const { return vbr_; }
    const FrameInfo& Frame() const { return frame_; }
    // The stream's bit rate in kbit/s: the first frame's, but for a file whose first frame
    // holds an "Info" header (a frame of its own, whose bit rate may differ from the
    // audio's) that of the frame after it. 0 without a confirmed frame.
    int BitRate() const { return bitRate_; }
    TID3v1& ID3v1() { return id3v1_; }
    TID3v2& ID3v2() { return id3v2_; }
    const TID3v1& ID3v1() const { return id3v1_; }
    const TID3v2& ID3v2() const { return id3v2_; }

    std::uint8_t EncoderID() const;
    std::string Encoder() const;

  private:
    // Empties what was found of the stream (the frame, its VBR header, the signature).
    void ResetStream();

    std::int64_t fileLength_;
    std::string vendorID_;
    VBRData vbr_;
    FrameInfo frame_;
    int bitRate_;
    TID3v1 id3v1_;
    TID3v2 id3v2_;
};

}  // namespace qv
