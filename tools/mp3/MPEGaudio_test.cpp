// Frame headers and lengths, the frame search with its confirmation, VBR headers,
// encoder signatures and the encoder guess, on built bytes and on lame-made files.
#include "tools/mp3/MPEGaudio.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/TempDir.h"
#include "tools/mp3/Mp3Fixture.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteBytes;

// Builds MP3 streams byte by byte and checks what the reader makes of them. The small helpers
// compose headers, runs of frames, tags and VBR headers into strings; the frame tests decode such
// bytes directly, while the stream tests write them to a temporary file and go through
// ReadFromFile. Most expectations depend on exact offsets, so a change to a helper's lengths
// shifts what several cases exercise. The last test encodes real files and is skipped where the
// tools for it are missing.
std::string Header(unsigned h1, unsigned h2, unsigned h3) {
    return {'\xFF', static_cast<char>(h1), static_cast<char>(h2), static_cast<char>(h3)};
}

// count frames of the given header and length, their content filled with fill.
std::string Frames(const std::string& header, std::size_t length, int count, char fill = 0x11) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += header + std::string(length - 4, fill);
    return out;
}

// Ten header bytes, whose size field says 13, then one title frame of 13 bytes: 23 in all, and
// audio appended to it starts at offset 23.
const std::string kId3v2 = std::string("ID3\3\0\0\0\0\0\x0DTIT2\0\0\0\3\0\0\0ab", 23);
std::string Id3v1() {
    // 3 + 5 + 120 = 128 bytes, the fixed size of an ID3v1 tag, which ReadFromFile subtracts when
    // it looks for the stream's end.
    return "TAG" + std::string("Title") + std::string(120, '\0');
}

FrameInfo Decoded(const std::string& h) {
    FrameInfo f;
    DecodeFrameHeader(reinterpret_cast<const std::uint8_t*>(h.data()), f);
    return f;
}

TEST(MPEGFrame, IsFrameHeader) {
    // Each rejected header differs from the valid first one in a single field, so a failure points
    // at one condition of IsFrameHeader.
    const std::pair<std::string, bool> cases[] = {
        {Header(0xFB, 0x90, 0x44), true},
        {std::string("\xFE\xFB\x90\x44", 4), false},  // sync byte
        {Header(0xDB, 0x90, 0x44), false},            // sync bits of h1
        {Header(0xEB, 0x90, 0x44), false},            // reserved version
        {Header(0xF9, 0x90, 0x44), false},            // reserved layer
        {Header(0xFB, 0xF0, 0x44), false},            // bad bit rate
        {Header(0xFB, 0x00, 0x44), false},            // free format
        {Header(0xFB, 0x9C, 0x44), false},            // reserved sampling rate
        {Header(0xFB, 0x90, 0x46), false},            // reserved emphasis
    };
    for (const auto& [h, valid] : cases)
        EXPECT_EQ(IsFrameHeader(reinterpret_cast<const std::uint8_t*>(h.data())), valid)
            << testing::PrintToString(h);
}

struct LengthCase {
    const char* name;
    std::string header;
    int bitRate, sampleRate, length;
};

TEST(MPEGFrame, RatesAndLengths) {
    // The lengths show the truncation: 144 * 128000 / 44100 = 417.96 is expected as 417. The lower
    // versions use half the coefficient, so 72 * 64000 / 22050 = 208.98 gives 208.
    const LengthCase cases[] = {
        {"MPEG-1 III 128k", Header(0xFB, 0x90, 0x44), 128, 44100, 417},
        {"MPEG-1 III 128k padded", Header(0xFB, 0x92, 0x44), 128, 44100, 418},
        {"MPEG-1 II 160k 48k", Header(0xFD, 0x94, 0x44), 160, 48000, 480},
        {"MPEG-1 I 32k padded", Header(0xFF, 0x12, 0x44), 32, 44100, 38},
        {"MPEG-2 III 64k", Header(0xF3, 0x80, 0x44), 64, 22050, 208},
        {"MPEG-2 II 64k", Header(0xF5, 0x80, 0x44), 64, 22050, 208},
        {"MPEG-2 I 32k", Header(0xF7, 0x10, 0x44), 32, 22050, 34},
        {"MPEG 2.5 III 8k", Header(0xE3, 0x18, 0xC4), 8, 8000, 72},
        {"MPEG 2.5 III 16k 12k", Header(0xE3, 0x24, 0xC4), 16, 12000, 96},
    };
    for (const LengthCase& c : cases) {
        const FrameInfo f = Decoded(c.header);
        EXPECT_EQ(FrameBitRate(f), c.bitRate) << c.name;
        EXPECT_EQ(FrameSampleRate(f), c.sampleRate) << c.name;
        EXPECT_EQ(FrameLength(f), c.length) << c.name;
    }
}

struct StreamCase {
    const char* name;
    std::string bytes;
    // What ReadFromFile returns, kept apart from found because the two can differ: a file without
    // frames reads successfully, and a failed read near the end still leaves a found frame.
    bool result;
    bool found;
    std::int64_t position;
    const char* vbrId;
    const char* encoder;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its thousands of raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class MPEGStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MPEGStream, ReadFromFile) {
    const StreamCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "a.mp3", c.bytes);
    TMPEGaudio mpeg;
    EXPECT_EQ(mpeg.ReadFromFile(dir / "a.mp3"), c.result);
    EXPECT_EQ(mpeg.Frame().Found, c.found);
    if (c.found) {
        EXPECT_EQ(mpeg.Frame().Position, c.position);
    }
    // The ID is four characters without a terminating zero, so the length has to be given; zero
    // length stands for no VBR header.
    EXPECT_EQ(std::string(mpeg.VBR().ID, mpeg.VBR().Found ? 4 : 0), c.vbrId);
    EXPECT_EQ(mpeg.Encoder(), c.encoder);
    // Without a confirmed frame ReadFromFile resets the object, so the length returns to 0
    // although the file was read.
    EXPECT_EQ(mpeg.FileLength(), c.found ? static_cast<std::int64_t>(c.bytes.size()) : 0);
}

// At 128 kbit/s and 44100 Hz these frames are 417 bytes long, which is why that number recurs in
// the cases. No flag rule applies to this header, so the guess falls to "Other".
const std::string kStereo = Header(0xFB, 0x90, 0x44);  // joint stereo, original, no CRC
const std::string kMono = Header(0xFB, 0x90, 0xC4);

std::string WithAt(std::string s, std::size_t at, std::string_view text) {
    // Replacing as many bytes as are inserted keeps the total length, so the headers that follow
    // stay at their computed distance.
    return s.replace(at, text.size(), text);
}

std::string Xing(const std::string& header, std::size_t offset, std::string_view vendor,
                 std::string_view id = "Xing") {
    // 4 + 413 = 417 bytes, exactly the length the header implies; otherwise the first of the
    // appended frames would not confirm this one.
    std::string first = header + std::string(413, '\0');
    first = WithAt(first, offset, id);
    // Big-endian 0x00000100 and 0x00000200: 256 frames and 512 bytes.
    first = WithAt(first, offset + 8, std::string("\0\0\1\0\0\0\2\0", 8));
    first[offset + 119] = 57;
    first = WithAt(first, offset + 120, vendor);
    return kId3v2 + first + Frames(header, 417, 20);
}

std::string LameTail(std::string_view signature) {
    std::string frames = Frames(kStereo, 417, 30);
    // The signature lands 600 bytes before the end of the audio, at 3458 - 600 = 2858 in the final
    // block and so inside the window from 2616 to 3450. It falls in the middle of a frame and
    // leaves the headers intact.
    return kId3v2 + WithAt(frames, frames.size() - 600, signature) + Id3v1();
}

// Some outcomes need tracing. In the isolated-header case the header at 0 points to 417, where
// there is only filler, so the frame at 100 wins. In the middle-read case the second block starts
// at 13340 / 2 = 6670 and the next frame at 5000 + 5 * 417 = 7085, hence position 415. The mono
// header misplaced at 36 goes unseen, but the zeros after the frame header together with the
// original bit still give "Xing".
INSTANTIATE_TEST_SUITE_P(
    Cases, MPEGStream,
    ::testing::Values(
        StreamCase{"FramesRightAfterTheTag", kId3v2 + Frames(kStereo, 417, 20), true, true, 0, "",
                   "Other"},
        StreamCase{"IsolatedHeaderSkipped",
                   kId3v2 + kStereo + std::string(96, 0x11) + Frames(kStereo, 417, 20), true, true,
                   100, "", "Other"},
        StreamCase{"NoFrameTagsAreNotReported", kId3v2 + std::string(10000, 0x11) + Id3v1(), true,
                   false, 0, "", "Unknown"},
        StreamCase{"FoundByTheMiddleRead", std::string(5000, 0x11) + Frames(kStereo, 417, 20), true,
                   true, 415, "", "Other"},
        StreamCase{"ShortFileEndReadFails", Frames(kStereo, 417, 3), false, true, 0, "", "Other"},
        StreamCase{"XingAt21OfAMonoFrame", Xing(kMono, 21, "LAME3.90"), true, true, 0, "Xing",
                   "LAME 3.90"},
        StreamCase{"XingAt36OfAMonoFrameIsNotSeen", Xing(kMono, 36, "LAME3.90"), true, true, 0, "",
                   "Xing"},
        StreamCase{"XingOfAnotherVendor", Xing(kStereo, 36, "FHG\0\0\0\0\0"), true, true, 0, "Xing",
                   "Xing"},
        // LAME's header of constant-bit-rate files has the layout of "Xing".
        StreamCase{"InfoOfLame", Xing(kStereo, 36, "LAME3.99", "Info"), true, true, 0, "Info",
                   "LAME 3.99"},
        // Another program's "Info" header: LAME's layout, not LAME.
        StreamCase{"InfoOfAnotherVendor", Xing(kStereo, 36, "Lavf\0\0\0\0", "Info"), true, true, 0,
                   "Info", "Other"},
        StreamCase{"LameSignatureNearTheEnd", LameTail("LAME3.96"), true, true, 0, "", "LAME 3.96"},
        StreamCase{"LameSignatureWithoutAVersion", LameTail("LAME3.9x"), true, true, 0, "", "LAME"},
        StreamCase{"GogoSignature", LameTail("GOGO"), true, true, 0, "", "GoGo"},
        StreamCase{"DualChannelWithCrc", kId3v2 + Frames(Header(0xFA, 0x90, 0x80), 417, 20), true,
                   true, 0, "", "Shine"},
        StreamCase{"StereoAtMost160k", kId3v2 + Frames(Header(0xFB, 0x90, 0x04), 417, 20), true,
                   true, 0, "", "Blade"},
        StreamCase{"OriginalWithCrc", kId3v2 + Frames(Header(0xFA, 0x90, 0x44), 417, 20), true,
                   true, 0, "", "LAME"},
        StreamCase{"ZerosAfterTheHeaderOriginal",
                   kId3v2 + Frames(Header(0xFB, 0x90, 0x44), 417, 20, '\0'), true, true, 0, "",
                   "Xing"},
        StreamCase{"VbriHeader",
                   kId3v2 + WithAt(Frames(kStereo, 417, 20), 36, "VBRI\0\1\0\0\0\x50\0\0\1\0"),
                   true, true, 0, "VBRI", "Other"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(MPEGStream, VbrHeaderFieldsAndSignatureScan) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", Xing(kStereo, 36, "LAME3.90"));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(dir / "a.mp3"));
    EXPECT_EQ(mpeg.VBR().Frames, 256u);
    EXPECT_EQ(mpeg.VBR().Bytes, 512u);
    EXPECT_EQ(mpeg.VBR().Scale, 57);
    EXPECT_EQ(mpeg.VBR().VendorID, "LAME3.90");
    EXPECT_EQ(mpeg.VendorID(), "");  // no end read with a VBR header
    EXPECT_EQ(mpeg.ID3v2().Title(), "ab");

    // The backward scan reaches 2 x frame length + 8 bytes from the block's end, no further.
    std::uint8_t block[MPEGBufferSize] = {};
    // This is offset 3458 - 8 - 834 = 2616, the very first position scanned for a 417-byte frame.
    // With 416 the scan begins at 2618 and misses it.
    std::memcpy(block + MPEGBufferSize - 8 - 834, "LAME3.97", 8);
    EXPECT_EQ(FindVendorID(block, 417), "LAME3.97");
    EXPECT_EQ(FindVendorID(block, 416), "");

    // The signature nearest the end wins; a near miss closer to the end does not count.
    std::memcpy(block + MPEGBufferSize - 8 - 100, "GOGO", 4);
    // The near miss shares the lead letter, so the scan for "LAME" stops at it, rejects it and
    // goes on to the older signature, which then loses to the later "GOGO".
    std::memcpy(block + MPEGBufferSize - 8 - 50, "LAMB", 4);
    EXPECT_EQ(FindVendorID(block, 417), "GOGO");
    // The last start that still leaves eight bytes in the block. A frame size of 0 narrows the
    // scan to this one position, and a negative one turns it off.
    std::memcpy(block + MPEGBufferSize - 8, "LAME3.99", 8);
    EXPECT_EQ(FindVendorID(block, 417), "LAME3.99");
    EXPECT_EQ(FindVendorID(block, 0), "LAME3.99");
    EXPECT_EQ(FindVendorID(block, -1), "");
}

// A file that starts with two tags: the first is read, the stream is looked for after the
// second, whose size alone would hide the audio from the search.
TEST(MPEGStream, TagsInARow) {
    TempDir dir;
    // Tag sizes hold seven bits per byte: 0x27 * 128 + 0x1F = 5023, made up of a 13-byte title
    // frame and a private frame of 10 + 5000 bytes.
    const std::string second = std::string("ID3\3\0\0\0\0\x27\x1F", 10) + "TIT2" +
                               std::string("\0\0\0\3\0\0\0cd", 9) + "PRIV" +
                               std::string("\0\0\x13\x88\0\0", 6) + std::string(5000, 'p');
    ASSERT_EQ(second.size(), 10u + 0x27 * 128 + 0x1F);
    // The audio starts at 23 + 5033 = 5056. Searching from 23 would not get that far, and neither
    // would the middle read at 3142, whose last candidate is 4871.
    const std::string bytes = kId3v2 + second + Frames(kStereo, 417, 3);
    WriteBytes(dir / "a.mp3", bytes);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(dir / "a.mp3"));
    EXPECT_TRUE(mpeg.Frame().Found);
    // The position counts from the block read after the last tag, not from the start of the file.
    EXPECT_EQ(mpeg.Frame().Position, 0);
    EXPECT_EQ(mpeg.ID3v2().Title(), "ab");
    EXPECT_EQ(mpeg.ID3v2().Size(), static_cast<std::int64_t>(kId3v2.size()));
    EXPECT_EQ(mpeg.BitRate(), 128);
}

// Fraunhofer's VBRI header as its encoder writes it: in the first frame, 32 zero bytes after
// the frame header, then "VBRI", version 1, the delay, the quality, the stream's bytes and
// frames, and a table of contents (4 entries of 2 bytes, one per frames / 4 frames).
std::string VbriFrame(const std::string& header, std::size_t length, std::uint32_t bytes,
                      std::uint32_t frames, std::size_t at = 36) {
    const auto be = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = n - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    std::string vbri = "VBRI" + be(1, 2) + be(1105, 2) + be(75, 2) + be(bytes, 4) + be(frames, 4) +
                       be(4, 2) + be(1, 2) + be(2, 2) + be(frames / 4, 2);
    for (int i = 0; i < 4; ++i)
        vbri += be(static_cast<std::uint32_t>(length), 2);
    std::string first = header + std::string(length - 4, '\0');
    return first.replace(at, vbri.size(), vbri);
}

struct VbriCase {
    const char* name;
    std::string header;
    std::size_t length;   // of each frame
    int samplesPerFrame;  // Layer III: 1152 for MPEG-1, 576 for the others
    std::size_t at;       // where the header stands in the first frame
    bool found;
    double seconds;  // the stream's duration by the header's frame count
};

// The VBRI header stands at one place in every version and channel mode, unlike Xing's.
TEST(MPEGStream, VbriHeaderOfEveryVersionAndMode) {
    const VbriCase cases[] = {
        {"MPEG-1 stereo", Header(0xFB, 0x90, 0x44), 417, 1152, 36, true, 1.045},
        {"MPEG-1 mono", Header(0xFB, 0x90, 0xC4), 417, 1152, 36, true, 1.045},
        {"MPEG-2 stereo", Header(0xF3, 0x80, 0x44), 208, 576, 36, true, 1.149},
        {"MPEG-2 mono", Header(0xF3, 0x80, 0xC4), 208, 576, 36, true, 1.149},
        {"MPEG 2.5 stereo", Header(0xE3, 0x48, 0x04), 288, 576, 36, true, 3.168},
        {"MPEG 2.5 mono", Header(0xE3, 0x48, 0xC4), 288, 576, 36, true, 3.168},
        // Where a Xing header of this frame would stand: no VBRI header is written there.
        {"MPEG-2 mono at the side-information offset", Header(0xF3, 0x80, 0xC4), 208, 576, 13,
         false, 1.149},
    };
    for (const VbriCase& c : cases) {
        const FrameInfo f = Decoded(c.header);
        const int rate = FrameSampleRate(f);
        const auto frames = static_cast<std::uint32_t>(c.seconds * rate / c.samplesPerFrame + 0.5);
        const std::string stream = Frames(c.header, c.length, static_cast<int>(frames));
        const std::string bytes =
            kId3v2 +
            VbriFrame(c.header, c.length, static_cast<std::uint32_t>(stream.size()), frames, c.at) +
            stream.substr(c.length);
        TempDir dir;
        WriteBytes(dir / "a.mp3", bytes);
        TMPEGaudio mpeg;
        ASSERT_TRUE(mpeg.ReadFromFile(dir / "a.mp3")) << c.name;
        ASSERT_TRUE(mpeg.Frame().Found) << c.name;
        EXPECT_EQ(mpeg.Frame().Size, c.length) << c.name;
        EXPECT_EQ(mpeg.VBR().Found, c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(std::string(mpeg.VBR().ID, 4), "VBRI") << c.name;
        EXPECT_EQ(mpeg.VBR().Scale, 75) << c.name;
        EXPECT_EQ(mpeg.VBR().Bytes, stream.size()) << c.name;
        EXPECT_NEAR(double(mpeg.VBR().Frames) * c.samplesPerFrame / rate, c.seconds, 0.001)
            << c.name;
        EXPECT_EQ(mpeg.Encoder(), "Other") << c.name;
    }
}

// Another tag, of the given version, whose one private frame holds content.
std::string OtherTag(char version, const std::string& content) {
    const std::size_t size = content.size();
    const int bits = version == 4 ? 7 : 8;  // ID3v2.4 frame sizes are synchsafe
    std::string body = "PRIV";
    for (int i = 3; i >= 0; --i)
        body += static_cast<char>((size >> (bits * i)) & ((1 << bits) - 1));
    body += std::string(2, '\0') + content;
    std::string header = std::string("ID3", 3) + version + std::string(2, '\0');
    for (int i = 3; i >= 0; --i)
        header += static_cast<char>((body.size() >> (7 * i)) & 0x7F);
    return header + body;
}

// A private frame's content that looks like audio: a search that starts inside the tag
// finds a frame there.
const std::string kAudioInATag = "owner" + std::string(1, '\0') + Frames(kStereo, 417, 12);

// LAME's first frame with its "Info" header, and the stream after it.
std::string InfoStream() {
    return Xing(kStereo, 36, "LAME3.99", "Info").substr(kId3v2.size());
}

struct StartCase {
    const char* name;
    std::string bytes;
    std::int64_t tagSize;  // of the tag read
    const char* vbrId;     // the first frame's header, found only when the search starts there
    std::int64_t position;
};

// What lies between the first tag and the first frame is passed over: tags that follow it,
// zero bytes; the middle read, when needed, reads the middle of what follows the tags.
TEST(MPEGStream, TagsAndZerosBeforeTheFirstFrame) {
    const StartCase cases[] = {
        {"three tags in a row",
         kId3v2 + OtherTag(3, kAudioInATag) + OtherTag(4, kAudioInATag) + InfoStream(), 23, "Info",
         0},
        {"4 KB of zeros", kId3v2 + std::string(4096, '\0') + InfoStream(), 23, "Info", 0},
        {"zeros without a tag", std::string(4096, '\0') + InfoStream(), 0, "Info", 0},
        {"zeros between the tags and after them",
         kId3v2 + std::string(700, '\0') + OtherTag(3, kAudioInATag) + std::string(2000, '\0') +
             InfoStream(),
         23, "Info", 0},
        // Not found in the first block: the middle read lands in the audio, not in the tags.
        {"large tags, then bytes that are no frame",
         kId3v2 + OtherTag(3, std::string(20000, 'p')) + OtherTag(3, std::string(20000, 'p')) +
             std::string(4000, 0x11) + Frames(kStereo, 417, 20),
         23, "", 332},
    };
    for (const StartCase& c : cases) {
        TempDir dir;
        WriteBytes(dir / "a.mp3", c.bytes);
        TMPEGaudio mpeg;
        ASSERT_TRUE(mpeg.ReadFromFile(dir / "a.mp3")) << c.name;
        ASSERT_TRUE(mpeg.Frame().Found) << c.name;
        EXPECT_EQ(mpeg.Frame().Position, c.position) << c.name;
        EXPECT_EQ(std::string(mpeg.VBR().ID, mpeg.VBR().Found ? 4 : 0), c.vbrId) << c.name;
        EXPECT_EQ(mpeg.BitRate(), 128) << c.name;
        EXPECT_EQ(mpeg.ID3v2().Size(), c.tagSize) << c.name;
    }

    // Zeros are passed over up to a limit, not to the end of a file of zeros: a stream
    // behind 3 MB of them is not looked for.
    TempDir dir;
    WriteBytes(dir / "zeros.mp3", kId3v2 + std::string(3 << 20, '\0') + InfoStream());
    TMPEGaudio mpeg;
    mpeg.ReadFromFile(dir / "zeros.mp3");
    EXPECT_FALSE(mpeg.Frame().Found);
}

struct NoFrameCase {
    const char* name;
    std::string bytes;
    bool result;
};

// A file with tags but no confirmed frame: its tags are emptied, unless they are asked for.
TEST(MPEGStream, TagsOfAFileWithoutFrames) {
    const NoFrameCase cases[] = {
        {"a tag alone", kId3v2, false},  // too short for an ID3v1 record
        {"a tag alone, zeros after it", kId3v2 + std::string(2048, '\0'), true},
        {"a cut-off MP3", kId3v2 + Frames(kStereo, 417, 1).substr(0, 300) + Id3v1(), true},
        {"no frame among other bytes", kId3v2 + std::string(10000, 0x11) + Id3v1(), true},
    };
    for (const NoFrameCase& c : cases) {
        TempDir dir;
        WriteBytes(dir / "a.mp3", c.bytes);
        TMPEGaudio mpeg;
        EXPECT_EQ(mpeg.ReadFromFile(dir / "a.mp3", TagsWithoutFrame::Kept), c.result) << c.name;
        EXPECT_FALSE(mpeg.Frame().Found) << c.name;
        EXPECT_EQ(mpeg.Frame().VersionID, 1) << c.name;  // not known
        EXPECT_FALSE(mpeg.VBR().Found) << c.name;
        EXPECT_EQ(mpeg.Encoder(), "Unknown") << c.name;
        EXPECT_EQ(mpeg.FileLength(), static_cast<std::int64_t>(c.bytes.size())) << c.name;
        EXPECT_TRUE(mpeg.ID3v2().Exists()) << c.name;
        EXPECT_EQ(mpeg.ID3v2().Title(), "ab") << c.name;
        EXPECT_EQ(mpeg.ID3v1().Title(), c.bytes.ends_with(Id3v1()) ? "Title" : "") << c.name;

        mpeg.ReadFromFile(dir / "a.mp3");
        EXPECT_FALSE(mpeg.ID3v2().Exists()) << c.name;
        EXPECT_EQ(mpeg.ID3v2().Title(), "") << c.name;
        EXPECT_EQ(mpeg.ID3v1().Title(), "") << c.name;
        EXPECT_EQ(mpeg.FileLength(), 0) << c.name;
    }
}

struct LameCase {
    const char* name;
    int sampleRate, channels;
    const char* options;
    // The values expected from the decoded header; a bit rate of 0 means it is not checked, since
    // with variable bit rate the first frame's value is not fixed.
    int versionId, bitRate, rate, modeId;
    const char* vbrId;
    bool lameFound;  // the encoder is named in the first frame or near the end
};

TEST(MPEGLame, RealFiles) {
    if (!test::CanEncodeMp3())
        GTEST_SKIP() << "sox and lame are needed";
    const LameCase cases[] = {
        {"cbr", 44100, 2, "--cbr -b 128", 3, 128, 44100, 1, "Info", true},
        {"vbr", 44100, 2, "-V2", 3, 0, 44100, 1, "Xing", true},
        {"mono", 44100, 1, "-b 64 -m m", 3, 64, 44100, 3, "Info", true},
        {"mpeg2", 22050, 2, "-b 64", 2, 64, 22050, 1, "Info", true},
        {"mpeg2 mono vbr", 22050, 1, "-m m -V 5", 2, 0, 22050, 3, "Xing", true},
        // A frame of 144 bytes has no room for LAME's header.
        {"mpeg25", 8000, 1, "-b 16", 0, 16, 8000, 3, "", false},
    };
    TempDir dir;
    for (const LameCase& c : cases) {
        const auto path = test::EncodeMp3(dir.path(), std::string(c.name) + ".mp3", c.sampleRate,
                                          c.channels, c.options);
        TID3v2 tag;
        tag.SetTitle("tagged");
        ASSERT_TRUE(tag.SaveToFile(path));
        TMPEGaudio mpeg;
        ASSERT_TRUE(mpeg.ReadFromFile(path)) << c.name;
        const FrameInfo& f = mpeg.Frame();
        ASSERT_TRUE(f.Found) << c.name;
        EXPECT_EQ(f.Position, 0) << c.name;
        EXPECT_EQ(f.VersionID, c.versionId) << c.name;
        EXPECT_EQ(f.LayerID, 1) << c.name;
        if (c.bitRate) {
            EXPECT_EQ(FrameBitRate(f), c.bitRate) << c.name;
            EXPECT_EQ(mpeg.BitRate(), c.bitRate) << c.name;
        }
        EXPECT_EQ(FrameSampleRate(f), c.rate) << c.name;
        EXPECT_EQ(f.ModeID, c.modeId) << c.name;
        EXPECT_EQ(std::string(mpeg.VBR().ID, mpeg.VBR().Found ? 4 : 0), c.vbrId) << c.name;
        if (c.lameFound) {
            EXPECT_EQ(mpeg.Encoder().substr(0, 6), "LAME 3") << c.name;
        }
        EXPECT_EQ(mpeg.ID3v2().Title(), "tagged");
    }
}

}  // namespace
}  // namespace qv
