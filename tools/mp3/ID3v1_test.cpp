// ID3v1 record layouts, trimming, the setters' cuts, the genre table and code pages.
#include "tools/mp3/ID3v1.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/CodePage.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Checks the ID3v1 tag class against real files in a temporary directory, mostly by comparing raw
// bytes. Record builds a tag by hand, so reading is tested without relying on the saving code, and
// the saving tests look at the bytes as well as at what a second object reads back. The audio part
// is 1000 equal bytes that cannot be taken for "TAG", so whatever follows offset 1000 in a saved
// file is the tag. The last two tests repeat the round trip under each code page.
const std::string kAudio(1000, '\x55');

// A 128-byte record with the given slots; unset bytes are zero.
std::string Record(std::string_view title, std::string_view comment, unsigned char b125,
                   unsigned char b126, unsigned char genre) {
    // The title and comment overwrite as many bytes as they have, so the record stays 128 bytes
    // long as long as each keeps to its slot of 30.
    std::string r(128, '\0');
    r.replace(0, 3, "TAG");
    r.replace(3, title.size(), title);
    r.replace(97, comment.size(), comment);
    // Set after the comment, since a comment of 30 characters reaches into both of these bytes.
    r[125] = static_cast<char>(b125);
    r[126] = static_cast<char>(b126);
    r[127] = static_cast<char>(genre);
    return r;
}

// The two deciding bytes and what reading must make of them; commentLength is the length after
// trimming, starting from a comment of 30 letters.
struct LayoutCase {
    const char* name;
    unsigned char b125, b126;
    int version, track;
    std::size_t commentLength;
};

// Found by GoogleTest through the argument's type, so that a failing case is shown by its name.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ID3v1Layout : public ::testing::TestWithParam<LayoutCase> {};

// The comment is all letters, so its length shows where reading stopped: 28 when bytes 125 and 126
// are a track or are trimmed away, 30 when they are letters too.
TEST_P(ID3v1Layout, DecidesLayoutFromBytes125And126) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    const std::string comment(30, 'c');
    WriteBytes(dir / "a.mp3", kAudio + Record("Song", comment, c.b125, c.b126, 17));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(dir / "a.mp3"));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.VersionID(), c.version);
    EXPECT_EQ(tag.Track(), c.track);
    EXPECT_EQ(tag.Comment().size(), c.commentLength);
    EXPECT_EQ(tag.Title(), "Song");
    EXPECT_EQ(tag.GenreID(), 17);
    EXPECT_EQ(tag.Genre(), "Rock");
}

// Comment bytes 29 and 30 are the record's bytes 125 and 126; a layout that keeps them
// shows them as part of the comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, ID3v1Layout,
    ::testing::Values(LayoutCase{"ZeroThenTrack", 0, 7, 2, 7, 28},
                      LayoutCase{"SpaceThenTrack", 32, 'x', 2, 120, 28},
                      LayoutCase{"TwoZerosTrimmedFromTheComment", 0, 0, 1, 0, 28},
                      LayoutCase{"TwoSpacesTrimmedFromTheComment", 32, 32, 1, 0, 28},
                      LayoutCase{"CommentTextToTheEnd", 'c', 'c', 1, 0, 30}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ID3v1, ReadEndsAtAZeroByteAndKeepsLeadingSpaces) {
    TempDir dir;
    // The lengths 5 and 11 are needed because the strings contain zero bytes; without them the
    // text behind the zero would be lost before it reached the record.
    std::string r = Record(std::string("AB\0CD", 5), std::string("  lead  \0 x", 11), 0, 0, 255);
    WriteBytes(dir / "a.mp3", kAudio + r);
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(dir / "a.mp3"));
    EXPECT_EQ(tag.Title(), "AB");
    EXPECT_EQ(tag.Comment(), "  lead");
    EXPECT_EQ(tag.Genre(), "");
}

TEST(ID3v1, FileWithoutTag) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", kAudio);
    TID3v1 tag;
    // Set beforehand to show that reading a file without a tag clears the old fields.
    tag.SetTitle("left over");
    ASSERT_TRUE(tag.ReadFromFile(dir / "a.mp3"));
    EXPECT_FALSE(tag.Exists());
    EXPECT_EQ(tag.GenreID(), 255);
    EXPECT_EQ(tag.Title(), "");
    // Removing a tag that is not there counts as success, and the next line checks that no audio
    // was cut off in its place.
    EXPECT_TRUE(tag.RemoveFromFile(dir / "a.mp3"));
    EXPECT_EQ(ReadBytes(dir / "a.mp3"), kAudio);
}

TEST(ID3v1, SaveAppendsOnceThenReplacesInPlace) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", kAudio);
    TID3v1 tag;
    tag.SetTitle("First");
    tag.SetTrack(5);
    // Fills the whole slot although a track is set, so the checks below can see the track take the
    // last two places: 28 letters, a zero, then 5.
    tag.SetComment(std::string(30, 'k'));
    tag.SetGenreID(147);
    ASSERT_TRUE(tag.SaveToFile(dir / "a.mp3"));
    std::string bytes = ReadBytes(dir / "a.mp3");
    ASSERT_EQ(bytes.size(), kAudio.size() + 128);
    const std::string rec = bytes.substr(kAudio.size());
    EXPECT_EQ(rec.substr(0, 8), std::string("TAGFirst", 8));
    EXPECT_EQ(rec.substr(97, 28), std::string(28, 'k'));
    EXPECT_EQ(rec[125], 0);
    EXPECT_EQ(rec[126], 5);
    // Compared as unsigned, because 147 would be negative in a signed char.
    EXPECT_EQ(static_cast<unsigned char>(rec[127]), 147);
    EXPECT_FALSE(tag.Exists());  // saving does not change the object's state

    tag.SetTitle("Second");
    // Without the track the full comment must come back: the object still holds all 30 letters,
    // and only the record had 28.
    tag.SetTrack(0);
    ASSERT_TRUE(tag.SaveToFile(dir / "a.mp3"));
    bytes = ReadBytes(dir / "a.mp3");
    // Still one record, not two: the second save went over the first.
    ASSERT_EQ(bytes.size(), kAudio.size() + 128);
    EXPECT_EQ(bytes.substr(0, kAudio.size()), kAudio);

    TID3v1 read;
    ASSERT_TRUE(read.ReadFromFile(dir / "a.mp3"));
    EXPECT_EQ(read.Title(), "Second");
    EXPECT_EQ(read.VersionID(), 1);
    EXPECT_EQ(read.Comment(), std::string(30, 'k'));
    EXPECT_EQ(read.Genre(), "Synthpop");

    ASSERT_TRUE(read.RemoveFromFile(dir / "a.mp3"));
    EXPECT_EQ(ReadBytes(dir / "a.mp3"), kAudio);
}

TEST(ID3v1, SavingTheRecordTheFileHoldsWritesNothing) {
    TempDir dir;
    const auto path = dir / "a.mp3";
    WriteBytes(path, kAudio);
    TID3v1 tag;
    tag.SetTitle("Same");
    ASSERT_TRUE(tag.SaveToFile(path));
    // The second entry is the modification time. It lies far enough in the past that a write by
    // the second save would visibly change it.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    ASSERT_TRUE(tag.SaveToFile(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
}

TEST(ID3v1, ReadOnlyFileIsMadeWritableAndSaved) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", kAudio);
    ::chmod((dir / "a.mp3").c_str(), 0444);
    TID3v1 tag;
    tag.SetArtist("Someone");
    ASSERT_TRUE(tag.SaveToFile(dir / "a.mp3"));
    struct stat st {};
    ::stat((dir / "a.mp3").c_str(), &st);
    // The owner's write permission is still there after the save, so it is not put back to
    // read-only.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(ReadBytes(dir / "a.mp3").size(), kAudio.size() + 128);
}

TEST(ID3v1, FilesShorterThanARecordFailEverywhere) {
    TempDir dir;
    // One byte less than a record, the largest size that must be refused.
    WriteBytes(dir / "short.mp3", std::string(127, 'x'));
    TID3v1 tag;
    EXPECT_FALSE(tag.ReadFromFile(dir / "short.mp3"));
    EXPECT_FALSE(tag.SaveToFile(dir / "short.mp3"));
    EXPECT_FALSE(tag.RemoveFromFile(dir / "short.mp3"));
    EXPECT_FALSE(tag.ReadFromFile(dir / "missing.mp3"));
    EXPECT_EQ(ReadBytes(dir / "short.mp3"), std::string(127, 'x'));
}

TEST(ID3v1, GenreNames) {
    // Spot checks along the table: an entry added or lost in the middle would shift the names
    // after it.
    EXPECT_STREQ(ID3v1GenreNames[0], "Blues");
    EXPECT_STREQ(ID3v1GenreNames[67], "Psychadelic");
    EXPECT_STREQ(ID3v1GenreNames[85], "Bebob");
    EXPECT_STREQ(ID3v1GenreNames[92], "Progessive Rock");
    EXPECT_STREQ(ID3v1GenreNames[144], "Trash Metal");
    TID3v1 tag;
    // The last valid number, the first one past the table and the reset value.
    const std::pair<int, const char*> cases[] = {{147, "Synthpop"}, {148, ""}, {255, ""}};
    for (const auto& [id, name] : cases) {
        tag.SetGenreID(static_cast<std::uint8_t>(id));
        EXPECT_EQ(tag.Genre(), name) << id;
    }
}

// One input and the text the getter must return; year chooses between the slot of 4 and the slot
// of 30.
struct SetterCase {
    const char* name;
    std::string input;
    std::string expected;
    bool year;
};

TEST(ID3v1, SettersTrimAndCut) {
    const SetterCase cases[] = {
        {"spaces from 25", std::string(24, 'a') + std::string(16, ' '), std::string(24, 'a'),
         false},
        {"40 letters", std::string(40, 'b'), std::string(30, 'b'), false},
        {"trailing zero bytes", std::string("ab\0\0", 4), "ab", false},
        {"leading space kept", " ab", " ab", false},
        {"year and space", "1999 ", "1999", true},
        {"five digits", "19999", "1999", true},
    };
    for (const SetterCase& c : cases) {
        TID3v1 tag;
        if (c.year) {
            tag.SetYear(c.input);
            EXPECT_EQ(tag.Year(), c.expected) << c.name;
        } else {
            tag.SetTitle(c.input);
            EXPECT_EQ(tag.Title(), c.expected) << c.name;
        }
    }
}

TEST(ID3v1, Utf8ModeConvertsLatin1BothWays) {
    // Has to be in force before the file is read, as the conversion follows the code page current
    // at that moment.
    CodePageScope scope(CodePage::Utf8);
    TempDir dir;
    WriteBytes(dir / "a.mp3", kAudio + Record("Caf\xE9", "", 0, 0, 255));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(dir / "a.mp3"));
    // The single byte E9 on the disk becomes the two bytes C3 A9 in the object.
    EXPECT_EQ(tag.Title(), "Caf\xC3\xA9");

    // Thirty two-byte characters fit: the limit counts what the disk holds.
    std::string accents;
    // One letter more than fits: 31 letters are 62 bytes, and the cut to 30 letters leaves 60.
    for (int i = 0; i < 31; ++i)
        accents += "\xC3\xA9";
    tag.SetTitle(accents);
    EXPECT_EQ(tag.Title(), accents.substr(0, 60));
    tag.SetArtist("\xCE\xA9 \xC3\xA9");  // Greek omega has no Latin-1 form
    ASSERT_TRUE(tag.SaveToFile(dir / "a.mp3"));
    const std::string rec = ReadBytes(dir / "a.mp3").substr(kAudio.size());
    EXPECT_EQ(rec.substr(3, 30), std::string(30, '\xE9'));
    // The fourth byte is the zero fill behind the three characters, which shows that the text
    // takes one byte per character.
    EXPECT_EQ(rec.substr(33, 4), std::string("? \xE9\0", 4));
}

TEST(ID3v1, Cp1252ModeKeepsBytes) {
    CodePageScope scope(CodePage::Cp1252);
    TempDir dir;
    WriteBytes(dir / "a.mp3", kAudio + Record("\x80uro \xE9", "", 0, 0, 255));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(dir / "a.mp3"));
    // Neither 0x80 nor the final 0xE9 may be changed, and the latter must survive the trimming of
    // trailing blanks.
    EXPECT_EQ(tag.Title(), "\x80uro \xE9");
    // Here one character is one byte, so 40 are cut to 30 by plain byte count.
    tag.SetTitle(std::string(40, '\xE9'));
    EXPECT_EQ(tag.Title(), std::string(30, '\xE9'));
    ASSERT_TRUE(tag.SaveToFile(dir / "a.mp3"));
    EXPECT_EQ(ReadBytes(dir / "a.mp3").substr(kAudio.size() + 3, 30), std::string(30, '\xE9'));
}

}  // namespace
}  // namespace qv
