// Corrupted and truncated copies of real tagged MP3 files: reading and rewriting them must
// neither crash nor read out of bounds (the sanitizer build runs this), and a rewrite that
// is refused leaves the file as it was.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/TempDir.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/MPEGaudio.h"
#include "tools/mp3/Mp3Fixture.h"
#include "tools/mp3/SynchData.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using synchdata::SynchSafeBytes;

// An ID3v2.4 tag with flagged frames: a data length, unsynchronisation, a group byte.
std::string Version4Tag() {
    const auto frame = [](std::string_view id, std::string_view content, char format) {
        return std::string(id) + SynchSafeBytes(static_cast<std::uint32_t>(content.size())) + '\0' +
               format + std::string(content);
    };
    const std::string body = frame("TIT2", std::string("\3T\xC3\xA9", 4), 0) +
                             frame("TXXX", std::string("\0\0\0\5\0k\0v\xFF\0", 10), 0x03) +
                             frame("PRIV", std::string("\1owner\0data", 11), 0x40) +
                             frame("TDRC",
                                   std::string("\0"
                                               "2001-02",
                                               8),
                                   0) +
                             std::string(32, '\0');
    return std::string("ID3\4\0\0", 6) + SynchSafeBytes(static_cast<std::uint32_t>(body.size())) +
           body;
}

TEST(Robustness, CorruptedAndTruncatedCopies) {
    if (!test::CanEncodeMp3())
        GTEST_SKIP() << "sox and lame are needed";
    TempDir dir;
    std::vector<std::string> originals;
    {
        const auto cbr = test::EncodeMp3(dir.path(), "cbr.mp3", 22050, 1, "-b 32", 0.5);
        TID3v2 tag;
        tag.SetTitle("Title");
        tag.SetComment("Comment");
        tag.SetLink("http://x");
        tag.SetTrack(3);
        ASSERT_TRUE(tag.SaveToFile(cbr));
        TID3v1 v1;
        v1.SetTitle("v1 title");
        ASSERT_TRUE(v1.SaveToFile(cbr));
        originals.push_back(ReadBytes(cbr));
        const auto vbr = test::EncodeMp3(dir.path(), "vbr.mp3", 44100, 2, "-V5", 0.3);
        originals.push_back(Version4Tag() + ReadBytes(vbr));
    }

    std::mt19937 random(20240611);
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const auto file = dir / "copy.mp3";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = originals[round % originals.size()];
        switch (round % 4) {
            case 0:  // a few random bytes anywhere in the first 600 (tag and first frame)
                for (int k = 0; k < 4; ++k)
                    bytes[pick(600)] = static_cast<char>(pick(256));
                break;
            case 1:  // truncation
                bytes.resize(pick(bytes.size() + 1));
                break;
            case 2:  // tag size and frame sizes scrambled
                bytes[6 + pick(4)] = static_cast<char>(pick(256));
                bytes[10 + pick(60)] = static_cast<char>(pick(256));
                break;
            default:  // a burst of noise at the end (ID3v1 and the signature scan)
                for (int k = 0; k < 8 && !bytes.empty(); ++k)
                    bytes[bytes.size() - 1 - pick(std::min<std::size_t>(bytes.size(), 300))] =
                        static_cast<char>(pick(256));
        }
        WriteBytes(file, bytes);
        TMPEGaudio mpeg;
        mpeg.ReadFromFile(file);
        mpeg.Encoder();
        TID3v2 tag;
        tag.ReadFromFile(file);
        if (round % 3 != 0)
            continue;
        tag.SetTitle("rewritten");
        if (tag.SaveToFile(file)) {
            TID3v2 again;
            ASSERT_TRUE(again.ReadFromFile(file)) << round;
            EXPECT_TRUE(again.Exists()) << round;
            EXPECT_EQ(again.Title(), "rewritten") << round;
        } else {
            EXPECT_EQ(ReadBytes(file), bytes) << round;
        }
    }
}

}  // namespace
}  // namespace qv
