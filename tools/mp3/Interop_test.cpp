// Interop with independent peers: mutagen reads the tags we write and writes tags we
// read (pictures and TXXX frames survive our rewrite byte for byte); ffprobe agrees with
// our frame figures on lame-made files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "core/CodePage.h"
#include "tests/support/TempDir.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/MPEGaudio.h"
#include "tools/mp3/Mp3Fixture.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;

using test::MutagenDump;
using test::MutagenPython;
using test::RunCommand;

// The arguments travel as one string, so the caller quotes any path itself.
std::string Peer(const std::string& args) {
    return test::MutagenPeer(args);
}

// Googletest builds a new fixture for each test, so every test gets its own directory and its own
// one-second file and may rewrite it freely.
class Interop : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here returns from SetUp and the test body does not run, so no body sees an empty
        // file_.
        if (MutagenPython().empty())
            GTEST_SKIP() << "python3 with mutagen is needed";
        if (!test::CanEncodeMp3())
            GTEST_SKIP() << "sox and lame are needed";
        file_ = test::EncodeMp3(dir_.path(), "tone.mp3", 44100, 2, "-b 128", 1.0);
    }
    TempDir dir_;
    std::filesystem::path file_;
};

TEST_F(Interop, MutagenReadsWhatWeWrite) {
    struct Case {
        CodePage codePage;
        std::string title, artist, comment;  // in the code page
        std::string utf8Title, utf8Artist, utf8Comment;
    };
    // In the first row the single byte E9 is é in code page 1252 and must come back as the UTF-8
    // pair C3 A9. In the second row input and expectation are the same bytes.
    const Case cases[] = {
        {CodePage::Cp1252, "Caf\xE9", "Artist", "Nice \xE9t\xE9", "Caf\xC3\xA9", "Artist",
         "Nice \xC3\xA9t\xC3\xA9"},
        {CodePage::Utf8, "\xCE\xA9mega", "Caf\xC3\xA9", "\xE4\xB8\xAD note", "\xCE\xA9mega",
         "Caf\xC3\xA9", "\xE4\xB8\xAD note"},
    };
    for (const Case& c : cases) {
        CodePageScope scope(c.codePage);
        // The tag is new for each case but the file is shared, so the second save meets the tag
        // the first one left.
        TID3v2 tag;
        tag.SetTitle(c.title);
        tag.SetArtist(c.artist);
        tag.SetAlbum("Album");
        tag.SetTrack(7);
        tag.SetYear("1999");
        tag.SetGenre("Rock");
        tag.SetComment(c.comment);
        tag.SetComposer("Composer");
        tag.SetEncoder("Encoder");
        tag.SetCopyright("Copyright");
        tag.SetLink("http://example.org/");
        ASSERT_TRUE(tag.SaveToFile(file_));
        std::map<std::string, std::string> seen = MutagenDump(file_);
        // The whole map is compared, so a missing frame, an extra one or a leftover from the
        // previous case fails. The comment is expected under the language eng although no language
        // was set.
        const std::map<std::string, std::string> expected = {
            {"version", "3"},       {"TIT2", c.utf8Title},
            {"TPE1", c.utf8Artist}, {"TALB", "Album"},
            {"TRCK", "7"},          {"TYER", "1999"},
            {"TCON", "Rock"},       {"COMM::eng", c.utf8Comment},
            {"TCOM", "Composer"},   {"TENC", "Encoder"},
            {"TCOP", "Copyright"},  {"WXXX:", "http://example.org/"}};
        EXPECT_EQ(seen, expected);
    }
}

struct PeerWrite {
    const char* name;
    int version;
    const char* text;  // the text encoding mutagen_peer.py writes
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// PeerWrite; it makes failures show the case name.
void PrintTo(const PeerWrite& c, std::ostream* os) {
    *os << c.name;
}

// Interop already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InteropPeerWrites : public Interop, public ::testing::WithParamInterface<PeerWrite> {};

TEST_P(InteropPeerWrites, WeReadThemAndKeepTheirOtherFrames) {
    CodePageScope scope(CodePage::Utf8);
    const PeerWrite& c = GetParam();
    // Latin-1 has no Ω or 中, so that row expects a plainer title and album. The é in the artist
    // and comment fits every encoding.
    const bool unicode = std::string(c.text) != "latin1";
    Peer("write '" + file_.string() + "' " + std::to_string(c.version) + " " + c.text);
    // Taken before our save, as the reference for the frames that must survive. A missing key
    // makes at() throw, which fails the test.
    const std::map<std::string, std::string> before = MutagenDump(file_);
    ASSERT_EQ(before.at("version"), std::to_string(c.version));

    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadFromFile(file_));
    // A reference into mpeg, so the later save starts from everything that was read, not from an
    // empty tag.
    TID3v2& tag = mpeg.ID3v2();
    EXPECT_EQ(tag.VersionID(), c.version);
    EXPECT_EQ(tag.Title(), unicode ? "\xCE\xA9mega \xC3\xA9t\xC3\xA9" : "Caf\xC3\xA9");
    EXPECT_EQ(tag.Artist(), "Artist \xC3\xA9");
    EXPECT_EQ(tag.Album(), unicode ? "Album \xE4\xB8\xAD" : "Album");
    EXPECT_EQ(tag.Track(), 7);
    EXPECT_EQ(tag.Year(), "2004");
    EXPECT_EQ(tag.Genre(), "Rock");
    EXPECT_EQ(tag.Comment(), "Comment \xC3\xA9");
    EXPECT_EQ(tag.Composer(), "Composer");
    EXPECT_EQ(tag.Encoder(), "Encoder");
    EXPECT_EQ(tag.Copyright(), "Copyright");
    EXPECT_EQ(tag.Language(), "eng");
    EXPECT_EQ(tag.Link(), "http://example.org/x");
    EXPECT_TRUE(mpeg.Frame().Found);
    // The position is 0 even with a tag ahead of the audio, so it counts from the end of the tag.
    EXPECT_EQ(mpeg.Frame().Position, 0);

    tag.SetTitle("New title");
    ASSERT_TRUE(tag.SaveToFile(file_));
    const std::map<std::string, std::string> after = MutagenDump(file_);
    // Saving gives version 3 even when the peer wrote version 4.
    EXPECT_EQ(after.at("version"), "3");
    EXPECT_EQ(after.at("TIT2"), "New title");
    EXPECT_EQ(after.at("APIC:cover"), before.at("APIC:cover"));
    EXPECT_EQ(after.at("TXXX:key"), before.at("TXXX:key"));
    EXPECT_EQ(after.at("TALB"), before.at("TALB"));
    EXPECT_EQ(after.at("COMM::eng"), before.at("COMM::eng"));

    // A second object reads the result from disk, while tag still holds the values in memory.
    TMPEGaudio again;
    ASSERT_TRUE(again.ReadFromFile(file_));
    EXPECT_EQ(again.ID3v2().Album(), tag.Album());
    EXPECT_TRUE(again.Frame().Found);
}

// UTF-8 text is paired with version 4 only, because ID3v2.3 does not define that encoding.
INSTANTIATE_TEST_SUITE_P(Cases, InteropPeerWrites,
                         ::testing::Values(PeerWrite{"Version3Latin1", 3, "latin1"},
                                           PeerWrite{"Version3Utf16", 3, "utf16"},
                                           PeerWrite{"Version4Utf16", 4, "utf16"},
                                           PeerWrite{"Version4Utf8", 4, "utf8"}),
                         [](const ::testing::TestParamInfo<PeerWrite>& info) {
                             // Googletest accepts only unique names of letters, digits and
                             // underscores here.
                             return std::string(info.param.name);
                         });

TEST_F(Interop, AddingThenRemovingLeavesTheFileAsItWas) {
    const std::string original = ReadBytes(file_);
    TID3v2 tag;
    tag.SetTitle("Title");
    tag.SetComment("Comment");
    ASSERT_TRUE(tag.SaveToFile(file_));
    // Without this check a save that wrote nothing would let the final comparison pass.
    EXPECT_NE(ReadBytes(file_), original);
    ASSERT_TRUE(tag.RemoveFromFile(file_));
    EXPECT_EQ(ReadBytes(file_), original);
}

// Stands outside the fixture because it does not need mutagen, so it makes its own skip checks and
// directory.
TEST(InteropFfprobe, FrameFiguresAgree) {
    if (!test::CanEncodeMp3())
        GTEST_SKIP() << "sox and lame are needed";
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe needed";
    struct Case {
        int sampleRate, channels;
        const char* options;
        bool constant;
    };
    // The rates span MPEG-1 (44100, 48000), MPEG-2 (22050) and MPEG-2.5 (8000), which use
    // different bit rate and sample rate tables.
    const Case cases[] = {{44100, 2, "-b 128", true},     {44100, 2, "-V2", false},
                          {44100, 1, "-b 64 -m m", true}, {22050, 2, "-b 64", true},
                          {8000, 1, "-b 16", true},       {48000, 2, "-b 320 -m s", true}};
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        const auto file = test::EncodeMp3(dir.path(), "f" + std::to_string(n++) + ".mp3",
                                          c.sampleRate, c.channels, c.options, 1.0);
        const std::string probe = RunCommand(
            "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,"
            "bit_rate -of default=nw=1 '" +
            file.string() + "'");
        TMPEGaudio mpeg;
        mpeg.ReadFromFile(file);
        const FrameInfo& f = mpeg.Frame();
        ASSERT_TRUE(f.Found) << c.options;
        EXPECT_NE(probe.find("sample_rate=" + std::to_string(FrameSampleRate(f))),
                  std::string::npos)
            << probe;
        // Mode 3 in the frame header is mono; the other modes all carry two channels.
        EXPECT_NE(probe.find("channels=" + std::string(f.ModeID == 3 ? "1" : "2")),
                  std::string::npos)
            << probe;
        // With -V2 the bit rate varies from frame to frame, so one frame's figure need not match
        // the stream's.
        if (c.constant) {
            // Our figure is in kbit/s and ffprobe prints bit/s, so 128 becomes bit_rate=128000.
            EXPECT_NE(probe.find("bit_rate=" + std::to_string(FrameBitRate(f) * 1000)),
                      std::string::npos)
                << probe;
        }
    }
}

}  // namespace
}  // namespace qv
