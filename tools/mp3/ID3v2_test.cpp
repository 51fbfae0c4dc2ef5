// ID3v2 reading of all three versions, the ID3v2.3 bytes written, the frames carried
// over, and the file rebuild.
#include "tools/mp3/ID3v2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/CodePage.h"
#include "tests/support/TempDir.h"
#include "tools/mp3/SynchData.h"
#include "tools/mp3/TagFile.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The explicit length 4 is needed because the header bytes end in a zero, which a plain literal
// would end on. The whole is 1000 bytes and does not begin with "ID3", so alone it is a file
// without a tag. Appended to a tag, it lets a comparison of the whole file show that the audio
// stayed byte for byte as it was.
const std::string kAudio = std::string("\xFF\xFB\x90\x00", 4) + std::string(996, '\x55');

using synchdata::BigEndianBytes;
using synchdata::SynchSafeBytes;

// A ten-byte header goes before the content: four letters, a plain 32-bit size that counts the
// content only, and two flag bytes. The chain starts with a std::string, so f0 and f1 are appended
// one after the other; they are never added together as numbers.
std::string Frame23(std::string_view id, std::string_view content, char f0 = 0, char f1 = 0) {
    return std::string(id) + BigEndianBytes(static_cast<std::uint32_t>(content.size())) + f0 + f1 +
           std::string(content);
}

// Differs from Frame23 only in the size, which holds seven bits in each byte. Up to 127 bytes of
// content both give the same four bytes, so only longer frames can tell the two readings apart:
// 200 is 00 00 01 48 here and 00 00 00 C8 there.
std::string Frame24(std::string_view id, std::string_view content, char f0 = 0, char f1 = 0) {
    return std::string(id) + SynchSafeBytes(static_cast<std::uint32_t>(content.size())) + f0 + f1 +
           std::string(content);
}

// ID3v2.2 frames have a six-byte header: a three-letter id, a three-byte size and no flags.
std::string Frame22(std::string_view id, std::string_view content) {
    return std::string(id) + BigEndianBytes(static_cast<std::uint32_t>(content.size()), 3) +
           std::string(content);
}

// The size is synch-safe in all versions and counts the body without these ten header bytes, so an
// empty body still makes a ten-byte tag. It is taken from the body as given: a test that wants
// another declared size has to patch the four bytes at offset 6.
std::string Tag(int version, std::string_view body, char flags = 0) {
    return std::string("ID3") + static_cast<char>(version) + '\0' + flags +
           SynchSafeBytes(static_cast<std::uint32_t>(body.size())) + std::string(body);
}

// The leading zero is the encoding byte for Latin-1. It is built by count because the literal "\0"
// would convert to an empty string and the first letter would be taken for the encoding.
std::string Text(std::string_view s) {
    return std::string(1, '\0') + std::string(s);
}

// A new one for each case gives it a directory and a tag object of its own, so nothing read or set
// in one case reaches the next. dir has to stay declared before file, whose initialiser uses it.
struct Fixture {
    TempDir dir;
    std::filesystem::path file = dir / "song.mp3";
    TID3v2 tag;
    void Write(const std::string& bytes) { WriteBytes(file, bytes); }
    // The check is an EXPECT because an ASSERT returns without a value and would not compile in a
    // function that returns a reference. The reference is to the fixture's own tag: it lives as
    // long as the fixture, and a later Read or a direct use of tag changes what it shows.
    TID3v2& Read(const std::string& bytes) {
        Write(bytes);
        EXPECT_TRUE(tag.ReadFromFile(file));
        return tag;
    }
};

// The frames are a std::string because they hold zero bytes; the expected texts hold none and can
// be plain pointers. A field that a case does not concern is expected empty, or 0 for the track,
// so a value put in the wrong field fails too.
struct FieldCase {
    const char* name;
    std::string frames;  // ID3v2.3 frames
    const char* title;
    int track;
    const char* genre;
    const char* comment;
};

TEST(ID3v2Read, FieldRules) {
    // Has to outlive the table below, which keeps only its c_str() pointer.
    const std::string longTitle(600, 't');
    // The track is one byte, taken from the low bits of the number: 300 is 256 + 44 and gives 44,
    // and -1 gives 255. A number too large to parse gives 0, as letters do. For genres, text after
    // a reference replaces the listed name, several references are joined with " / ", and "(("
    // stands for one real parenthesis. In the last case TPE1 claims 1000 bytes where two are left,
    // so the scan stops but the title before it is kept.
    const FieldCase cases[] = {
        {"plain title", Frame23("TIT2", Text("Word")), "Word", 0, "", ""},
        {"no 250-byte cut", Frame23("TIT2", Text(longTitle)), longTitle.c_str(), 0, "", ""},
        {"track of total", Frame23("TRCK", Text("7/12")), "", 7, "", ""},
        {"track letters", Frame23("TRCK", Text("abc")), "", 0, "", ""},
        {"track low byte", Frame23("TRCK", Text("300")), "", 44, "", ""},
        {"track signed", Frame23("TRCK", Text("-1")), "", 255, "", ""},
        {"track too big", Frame23("TRCK", Text("99999999999")), "", 0, "", ""},
        {"genre reference", Frame23("TCON", Text("(17)Rock")), "", 0, "Rock", ""},
        {"genre only reference", Frame23("TCON", Text("(17)")), "", 0, "Rock", ""},
        {"genre references", Frame23("TCON", Text("(52)(53)")), "", 0, "Electronic / Pop-Folk", ""},
        {"genre number outside the list", Frame23("TCON", Text("(255)")), "", 0, "", ""},
        {"genre remix", Frame23("TCON", Text("(RX)")), "", 0, "Remix", ""},
        {"genre text with parentheses", Frame23("TCON", Text("Relaxation..? :)")), "", 0,
         "Relaxation..? :)", ""},
        {"genre escaped parenthesis", Frame23("TCON", Text("((a) b")), "", 0, "(a) b", ""},
        {"genre bare number", Frame23("TCON", Text("80")), "", 0, "Folk", ""},
        {"genre name", Frame23("TCON", Text("Rock")), "", 0, "Rock", ""},
        {"genre keeps space", Frame23("TCON", Text("(17) Rock")), "", 0, " Rock", ""},
        {"a described comment is a player's, not the user's",
         Frame23("COMM", std::string("\0engiTunSMPB\0 00000000", 22)), "", 0, "", ""},
        {"the plain comment beside described ones",
         Frame23("COMM", std::string("\0engnote\0b", 11)) +
             Frame23("COMM", std::string("\0eng\0mine", 9)) +
             Frame23("COMM", std::string("\0engiTunNORM\0 0000", 18)),
         "", 0, "", "mine"},
        {"later comment wins",
         Frame23("COMM", std::string("\0eng\0first", 10)) +
             Frame23("COMM", std::string("\0eng\0second", 11)),
         "", 0, "", "second"},
        {"padding ends the scan", Frame23("TIT2", Text("A")) + std::string(20, '\0'), "A", 0, "",
         ""},
        {"frame past the tag ends the scan",
         Frame23("TIT2", Text("A")) + "TPE1" + BigEndianBytes(1000) + std::string(2, '\0') + "xx",
         "A", 0, "", ""},
    };
    for (const FieldCase& c : cases) {
        Fixture f;
        TID3v2& tag = f.Read(Tag(3, c.frames) + kAudio);
        EXPECT_TRUE(tag.Exists()) << c.name;
        EXPECT_EQ(tag.VersionID(), 3) << c.name;
        // Size() counts the ten header bytes too, and also any padding or unreadable rest, as the
        // declared size does.
        EXPECT_EQ(tag.Size(), static_cast<std::int64_t>(c.frames.size() + 10)) << c.name;
        EXPECT_EQ(tag.Title(), c.title) << c.name;
        EXPECT_EQ(tag.Track(), c.track) << c.name;
        EXPECT_EQ(tag.Genre(), c.genre) << c.name;
        EXPECT_EQ(tag.Comment(), c.comment) << c.name;
    }
}

TEST(ID3v2Read, AllTwelveFramesAndLinkOfVersion3) {
    Fixture f;
    // Of the two WXXX frames the described one comes first, so a reader that simply took the first
    // link, or filled the field without looking at the description, would be caught by the checks
    // on Link() and OtherFrames().
    const std::string frames = Frame23("TIT2", Text("T")) + Frame23("TPE1", Text("Ar")) +
                               Frame23("TALB", Text("Al")) + Frame23("TYER", Text("1999")) +
                               Frame23("TCOM", Text("Co")) + Frame23("TENC", Text("En")) +
                               Frame23("TCOP", Text("Cp")) + Frame23("TLAN", Text("eng")) +
                               Frame23("WXXX", std::string("\0shop\0http://shop.org", 21)) +
                               Frame23("WXXX", std::string("\0\0http://x.org", 14));
    TID3v2& tag = f.Read(Tag(3, frames) + kAudio);
    EXPECT_EQ(tag.Artist(), "Ar");
    EXPECT_EQ(tag.Album(), "Al");
    EXPECT_EQ(tag.Year(), "1999");
    EXPECT_EQ(tag.Composer(), "Co");
    EXPECT_EQ(tag.Encoder(), "En");
    EXPECT_EQ(tag.Copyright(), "Cp");
    EXPECT_EQ(tag.Language(), "eng");
    EXPECT_EQ(tag.Link(), "http://x.org");  // the link without a description
    // Fatal on purpose: with a wrong count the index on the next line would reach outside the
    // vector.
    ASSERT_EQ(tag.OtherFrames().size(), 1u);
    EXPECT_EQ(tag.OtherFrames()[0].id, "WXXX");
}

TEST(ID3v2Read, TextEncodings) {
    // The expected strings below are UTF-8 bytes, so the code page has to be set before anything
    // is read.
    CodePageScope scope(CodePage::Utf8);
    struct Case {
        const char* name;
        int version;
        std::string content;
        const char* expected;
    };
    // The first content byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2
    // big-endian UTF-16 without one, 3 UTF-8. Both A9 03 after FF FE and 03 A9 after FE FF are
    // U+03A9, which is CE A9 in UTF-8. A zero at the end is dropped, while one between texts
    // separates values, shown joined by " / ". In UTF-16 the separator is two zero bytes and the
    // second value brings its own mark. Literals are split where a following A or B would be read
    // as part of the hex escape.
    const Case cases[] = {
        {"latin-1", 3, std::string("\0Caf\xE9", 5), "Caf\xC3\xA9"},
        {"utf-16 LE BOM", 3, std::string("\1\xFF\xFE\xA9\x03\x00\x00", 7), "\xCE\xA9"},
        {"utf-16 BE BOM", 3, std::string("\1\xFE\xFF\x03\xA9", 5), "\xCE\xA9"},
        {"utf-16BE", 4, std::string("\2\x03\xA9\x00\x41", 5),
         "\xCE\xA9"
         "A"},
        {"utf-8", 4, std::string("\3\xCE\xA9\0", 4), "\xCE\xA9"},
        {"v2.4 values joined", 4, std::string("\3A\0B\0", 5), "A / B"},
        {"v2.3 values joined", 3, std::string("\0A\0B", 4), "A / B"},
        {"utf-16 values", 3,
         std::string("\1\xFF\xFE"
                     "A\0\0\0\xFF\xFE"
                     "B\0",
                     11),
         "A / B"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const std::string frame =
            c.version == 4 ? Frame24("TIT2", c.content) : Frame23("TIT2", c.content);
        EXPECT_EQ(f.Read(Tag(c.version, frame) + kAudio).Title(), c.expected) << c.name;
    }
    // In a single-byte code page the same kind of text can lose letters: U+03A9 has no place in
    // code page 1252 and becomes "?", while U+00E9 becomes the byte E9.
    CodePageScope cp1252(CodePage::Cp1252);
    Fixture f;
    EXPECT_EQ(f.Read(Tag(3, Frame23("TIT2", std::string("\1\xFF\xFE\xA9\x03\xE9\x00", 7))) + kAudio)
                  .Title(),
              "?\xE9");
}

TEST(ID3v2Read, Version4SizesFlagsYearAndFooter) {
    CodePageScope scope(CodePage::Utf8);
    Fixture f;
    const std::string longText(200, 'x');  // a size that differs between synchsafe and plain
    // TPE1 carries the flag 0x02 for a frame unsynchronised on its own. The zero after FF is then
    // stuffing and has to go before the text is split; left in, it would separate two values and
    // the artist would read as two names.
    std::string frames = Frame24("TIT2", Text(longText)) + Frame24("TDRC", Text("2004-05-06")) +
                         Frame24("TPE1", std::string("\0A\xFF\0B", 5), 0, 0x02);
    // 0x10 announces a footer, a ten-byte copy of the header that starts with "3DI". Tag() counts
    // it as body, which is why the size has to be patched afterwards.
    std::string bytes =
        Tag(4, frames + std::string("3DI\4\0\0", 6) + SynchSafeBytes(frames.size()), 0x10);
    // The footer is not part of the declared size.
    bytes.replace(6, 4, SynchSafeBytes(frames.size()));
    TID3v2& tag = f.Read(bytes + kAudio);
    EXPECT_EQ(tag.VersionID(), 4);
    // Twenty bytes more than the frames: ten for the header and ten for the footer. The audio
    // starts only after both.
    EXPECT_EQ(tag.Size(), static_cast<std::int64_t>(frames.size() + 20));
    EXPECT_EQ(tag.Title(), longText);
    EXPECT_EQ(tag.Year(), "2004");
    EXPECT_EQ(tag.Artist(),
              "A\xC3\xBF"
              "B");
    // The year takes just the first four characters of the recording time, and the frame is still
    // listed here, so that its month and day are there for a later write.
    ASSERT_EQ(tag.OtherFrames().size(), 1u);
    EXPECT_EQ(tag.OtherFrames()[0].id, "TDRC");
}

TEST(ID3v2Read, TagUnsynchronisationAndExtendedHeaders) {
    CodePageScope scope(CodePage::Utf8);
    {
        Fixture f;  // v2.3, whole tag unsynchronised, with an extended header
        // In ID3v2.3 the size of the extended header leaves out its own four bytes: 6 here means
        // two flag bytes and four bytes for the padding size, ten in all before the first frame.
        std::string body = std::string("\0\0\0\6\0\0\0\0\0\0", 10) +
                           Frame23("TIT2", std::string("\0A\xFF\xE0", 4));
        std::string unsynced;
        // Unsynchronisation puts a zero after each FF. The title's frame still declares 4 bytes,
        // its length before the stuffing, so a reader has to undo it over the whole tag before it
        // walks the frames; otherwise it would stop one byte short.
        for (std::size_t i = 0; i < body.size(); ++i) {
            unsynced += body[i];
            if (static_cast<unsigned char>(body[i]) == 0xFF)
                unsynced += '\0';
            // Checks the test data itself: FF followed by E0 looks like the start of an audio
            // frame, and stuffing exists to break up such pairs.
            ASSERT_TRUE(unsynced.find("\xFF\xE0") == std::string::npos);
        }
        // 0xC0 is two flags together, 0x80 for the unsynchronised tag and 0x40 for the extended
        // header.
        TID3v2& tag = f.Read(Tag(3, unsynced, static_cast<char>(0xC0)) + kAudio);
        EXPECT_EQ(tag.Title(), "A\xC3\xBF\xC3\xA0");
    }
    {
        Fixture f;  // v2.4 extended header: its size counts itself
        // The six bytes are four of size, a count of one flag byte, and that flag byte. Read by
        // the ID3v2.3 rule, a size of 6 would skip ten bytes and land inside the TIT2 header.
        std::string body = SynchSafeBytes(6) + std::string("\1\0", 2) + Frame24("TIT2", Text("Z"));
        EXPECT_EQ(f.Read(Tag(4, body, 0x40) + kAudio).Title(), "Z");
    }
}

TEST(ID3v2Read, Version22) {
    Fixture f;
    // PIC names its format with three letters, here "PNG", followed by the picture type 3 and the
    // description "d".
    const std::string frames = Frame22("TT2", Text("Old")) + Frame22("TP1", Text("Band")) +
                               Frame22("TRK", Text("3/9")) + Frame22("TYE", Text("1990")) +
                               Frame22("COM", std::string("\0eng\0note", 9)) +
                               Frame22("WXX", std::string("\0\0http://a", 10)) +
                               Frame22("PIC", std::string("\0PNG\3d\0IMG", 10));
    TID3v2& tag = f.Read(Tag(2, frames) + kAudio);
    EXPECT_EQ(tag.VersionID(), 2);
    EXPECT_EQ(tag.Title(), "Old");
    EXPECT_EQ(tag.Artist(), "Band");
    EXPECT_EQ(tag.Track(), 3);
    EXPECT_EQ(tag.Year(), "1990");
    EXPECT_EQ(tag.Comment(), "note");
    EXPECT_EQ(tag.Link(), "http://a");
    ASSERT_EQ(tag.OtherFrames().size(), 1u);
    // Frames of ID3v2.2 are listed under their four-letter ids and in the later layout: the
    // three-letter format has become "image/png" with a closing zero, and the type, the
    // description and the picture bytes follow unchanged.
    EXPECT_EQ(tag.OtherFrames()[0].id, "APIC");
    EXPECT_EQ(tag.OtherFrames()[0].data, std::string("\0image/png\0\3d\0IMG", 17));
}

// Reading for display takes the frames around a large picture without its content; a write
// still carries the picture over whole. Comments: the one without a description is the
// user's, a described one is the player's and is kept beside it.
TEST(ID3v2Read, DisplaySkipsPicturesAndWritesKeepThem) {
    for (const int version : {3, 4}) {
        Fixture f;
        const auto frame = [version](std::string_view id, std::string_view content) {
            return version == 3 ? Frame23(id, content) : Frame24(id, content);
        };
        const std::string picture = std::string("\0image/png\0\3\0", 14) + std::string(40000, 'p');
        // The artist stands after the picture, so it is found only if the scan skips exactly the
        // picture's 40,014 bytes. The TDRC frame is used in the version 3 tag as well, where it
        // gives the year just the same.
        const std::string body = frame("TIT2", Text("Before")) + frame("APIC", picture) +
                                 frame("COMM", std::string("\0engiTunNORM\0 0000", 18)) +
                                 frame("COMM", std::string("\0eng\0mine", 9)) +
                                 frame("TPE1", Text("After")) + frame("TDRC", Text("2001-02-03")) +
                                 std::string(300, '\0');
        TID3v2& tag = f.Read(Tag(version, body) + kAudio);
        EXPECT_EQ(tag.Title(), "Before");
        EXPECT_EQ(tag.Artist(), "After");
        EXPECT_EQ(tag.Comment(), "mine");
        EXPECT_EQ(tag.Year(), "2001");
        // The three are the picture, the described comment and TDRC, in the order of the tag.
        ASSERT_EQ(tag.OtherFrames().size(), 3u);
        EXPECT_EQ(tag.OtherFrames()[0].id, "APIC");
        // An empty data field therefore does not mean an empty frame: after a read for display the
        // content may simply not have been loaded, and only the id can be relied on.
        EXPECT_TRUE(tag.OtherFrames()[0].data.empty());

        tag.SetArtist("New");
        ASSERT_TRUE(tag.SaveToFile(f.file));
        // The file is read again through ReadID3v2Tag, because this reader brings the content of
        // the other frames along and the picture can be compared whole.
        TagInfo info;
        std::int64_t size = 0;
        ASSERT_TRUE(ReadID3v2Tag(f.file, info, size));
        ASSERT_EQ(info.OtherFrames.size(), 3u) << version;
        EXPECT_EQ(info.OtherFrames[0].data, picture);
        EXPECT_EQ(info.OtherFrames[1].id, "COMM");
        // The same year: the recording time's date is kept in its ID3v2.3 frame.
        EXPECT_EQ(info.OtherFrames[2].id, "TDAT");
        // TDAT holds the day before the month: 2001-02-03 becomes 0302.
        EXPECT_EQ(info.OtherFrames[2].data, Text("0302"));
        // FrameText is indexed by field in the order the frames are written: 1 is the artist, 3
        // the track, 6 the comment.
        EXPECT_EQ(info.FrameText[1], "New");
        EXPECT_EQ(info.FrameText[6], "mine");
    }
}

// Tags as other programs write them.

// Some players wrote ID3v2.4 tags whose frame sizes are plain 32-bit numbers. A size with a
// byte's top bit set is a plain one, and so is one whose synch-safe reading does not end on
// a frame or the padding while the plain one does; a true synch-safe size stays one. The
// frames after such a frame are read, and a write carries it whole.
TEST(ID3v2Wild, Version4FramesWithPlainSizes) {
    const std::string padding(512, '\0');
    // 36,015 bytes: 00 00 8C AF, a top bit set. 65,580 bytes: 00 01 00 2C, which read
    // synch-safe are 16,428. 300 bytes: 00 00 01 2C, synch-safe 172.
    const std::string topBit = std::string("\0image/jpeg\0\3\0", 14) + std::string(36001, 'p');
    // Without a top bit to give it away, this size can only be settled by looking at what stands
    // where each reading ends: 16,428 bytes in, there are just more q's.
    const std::string noTopBit = std::string("\0image/jpeg\0\3\0", 14) + std::string(65566, 'q');
    const std::string lyrics = std::string("\0eng\0", 5) + std::string(295, 'l');
    struct Case {
        const char* name;
        std::string frames;
        const char* other;
        std::string content;
    };
    // Frame23 in a version 4 tag is what makes the sizes plain; the short title and artist frames
    // have the same bytes either way. The last case guards the opposite mistake: 300 bytes written
    // synch-safe are 00 00 02 2C, which read plain are 556. The rest of the lyrics and the 17-byte
    // artist frame end at 317, so 556 falls into the padding and looks possible too. The
    // synch-safe reading has to win, or the artist would be lost.
    const Case cases[] = {
        {"a size byte with its top bit",
         Frame23("TIT2", Text("Song")) + Frame23("APIC", topBit) + Frame23("TPE1", Text("Artist")) +
             padding,
         "APIC", topBit},
        {"the plain reading ends on a frame",
         Frame23("TIT2", Text("Song")) + Frame23("APIC", noTopBit) +
             Frame23("TPE1", Text("Artist")) + padding,
         "APIC", noTopBit},
        {"the plain reading ends at the padding",
         Frame23("TIT2", Text("Song")) + Frame23("TPE1", Text("Artist")) + Frame23("USLT", lyrics) +
             padding,
         "USLT", lyrics},
        {"the plain reading ends at the tag's end",
         Frame23("TIT2", Text("Song")) + Frame23("TPE1", Text("Artist")) + Frame23("USLT", lyrics),
         "USLT", lyrics},
        {"a synch-safe size that ends on a frame",
         Frame24("TIT2", Text("Song")) + Frame24("USLT", lyrics) + Frame24("TPE1", Text("Artist")) +
             padding,
         "USLT", lyrics},
    };
    for (const Case& c : cases) {
        Fixture f;
        TID3v2& tag = f.Read(Tag(4, c.frames) + kAudio);
        EXPECT_EQ(tag.Title(), "Song") << c.name;
        EXPECT_EQ(tag.Artist(), "Artist") << c.name;
        ASSERT_EQ(tag.OtherFrames().size(), 1u) << c.name;
        EXPECT_EQ(tag.OtherFrames()[0].id, c.other) << c.name;

        // Some change has to be made so that the save builds a new tag and does not find the file
        // already as wanted.
        tag.SetAlbum("Album");
        ASSERT_TRUE(tag.SaveToFile(f.file)) << c.name;
        TagInfo info;
        std::int64_t size = 0;
        ASSERT_TRUE(ReadID3v2Tag(f.file, info, size));
        ASSERT_EQ(info.OtherFrames.size(), 1u) << c.name;
        // The content is compared whole, so a frame cut at the wrong size or joined with its
        // neighbour fails here even if the title and the artist were found.
        EXPECT_EQ(info.OtherFrames[0].data, c.content) << c.name;
        EXPECT_EQ(info.FrameText[1], "Artist") << c.name;
        // size is the length of the whole tag in the file, which makes it the offset where the
        // audio has to begin.
        EXPECT_EQ(ReadBytes(f.file).substr(static_cast<std::size_t>(size)), kAudio) << c.name;
    }
}

// A header that flags an extended header where a frame follows it: the frames are read
// from there.
TEST(ID3v2Wild, ExtendedHeaderFlagWithoutOne) {
    for (const int version : {3, 4}) {
        Fixture f;
        const std::string frames =
            version == 4 ? Frame24("TIT2", Text("Song")) + Frame24("TPE1", Text("Artist"))
                         : Frame23("TIT2", Text("Song")) + Frame23("TPE1", Text("Artist"));
        // 0x40 claims an extended header, but the next four bytes are the letters TIT2. Taken as a
        // size they are 0x54495432, far beyond the end of this small tag.
        TID3v2& tag = f.Read(Tag(version, frames + std::string(64, '\0'), 0x40) + kAudio);
        EXPECT_EQ(tag.Title(), "Song") << version;
        EXPECT_EQ(tag.Artist(), "Artist") << version;
        tag.SetAlbum("Album");
        // The save has to go through: a wrong flag alone does not make a tag count as not read
        // whole.
        EXPECT_TRUE(tag.SaveToFile(f.file)) << version;
    }
}

// A tag whose frames do not account for all of it is never rewritten: what was not
// understood would be lost. Reading for display shows what was found.
TEST(ID3v2Wild, ATagNotReadWholeIsLeftAsItIs) {
    const std::string title = Frame23("TIT2", Text("A"));
    // Each case begins with a title that can be read, so the refusal cannot come from a tag in
    // which nothing was found. The two cut frames declare 1000 and 5000 bytes where two and five
    // are left.
    const std::pair<const char*, std::string> cases[] = {
        {"bytes that are neither frames nor padding",
         Tag(3, title + "\x01\x02garbage" + std::string(40, '\0'))},
        {"a stray byte in the padding",
         Tag(3, title + std::string(40, '\0') + "\x01" + std::string(9, '\0'))},
        {"a frame running past the tag's end",
         Tag(3, title + "TPE1" + BigEndianBytes(1000) + std::string(2, '\0') + "xx")},
        {"a version 4 frame running past the tag's end",
         Tag(4, Frame24("TIT2", Text("A")) + "APIC" + SynchSafeBytes(5000) + std::string(2, '\0') +
                    "image")},
    };
    for (const auto& [name, bytes] : cases) {
        Fixture f;
        TID3v2& tag = f.Read(bytes + kAudio);
        EXPECT_EQ(tag.Title(), "A") << name;
        tag.SetTitle("B");
        EXPECT_FALSE(tag.SaveToFile(f.file)) << name;
        EXPECT_EQ(tag.Refusal(), "its ID3v2 tag could not be read whole; left unchanged") << name;
        // Title() returned "A" although the save is refused, so a successful read says nothing
        // about whether the tag may be rewritten. The bytes have to be the old ones, with no part
        // of the new title in them.
        EXPECT_EQ(ReadBytes(f.file), bytes + kAudio) << name;
    }
    // Zero padding after the frames, or none, is a tag read whole; a refusal is not kept.
    Fixture f;
    TID3v2& tag = f.Read(Tag(3, title + std::string(40, '\0')) + kAudio);
    // A save can also fail for a plain file error. The reason then stays empty, so a caller has to
    // go by the returned value and use Refusal() only as an addition to it.
    EXPECT_FALSE(tag.SaveToFile(f.dir / "missing.mp3"));
    EXPECT_EQ(tag.Refusal(), "");
    tag.SetTitle("B");
    EXPECT_TRUE(tag.SaveToFile(f.file));
    EXPECT_EQ(tag.Refusal(), "");
}

// Gives the little-endian form with its mark in front: U+03A9 becomes FF FE A9 03. No terminator
// is added, so callers put two zero bytes between strings themselves, and each string of a frame
// gets a mark of its own.
std::string Utf16(std::u16string_view units) {
    std::string out = "\xFF\xFE";
    for (const char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// ID3v2.4 frames carried into the ID3v2.3 tag take their ID3v2.3 forms.
TEST(ID3v2Wild, Version4FramesAreConvertedForVersion3) {
    // One frame for each kind of conversion. PRIV is there as a trap: it has no encoding byte, so
    // its leading 3 is content, and the lone C3 after the owner would not survive being treated as
    // UTF-8.
    const std::string v24 = Frame24("TIT2", std::string("\3Old\0", 5)) +
                            Frame24("TXXX", std::string("\3key\0caf\xC3\xA9\0", 11)) +
                            Frame24("TOPE", std::string("\0One\0Two\0", 9)) +
                            Frame24("TSOP", std::string("\2\x03\xA9\0 \0X", 7)) +
                            Frame24("TDRC", std::string("\3"
                                                        "2004-05-06T07:08:09",
                                                        20)) +
                            Frame24("TDOR", std::string("\0"
                                                        "1999-01-02",
                                                        11)) +
                            Frame24("TIPL", std::string("\3producer\0Ann\0mix\0Bob", 21)) +
                            Frame24("COMM", std::string("\3engnote\0\xCE\xA9", 11)) +
                            Frame24("WXXX", std::string("\3shop\0http://x", 14)) +
                            Frame24("APIC", std::string("\3image/png\0\3\xCE\xA9\0PNG", 18)) +
                            Frame24("TMCL", std::string("\0piano\0Cy", 9)) +
                            Frame24("TSSE", std::string("\1\xFF\xFEL\0\0\0", 7)) +
                            Frame24("PRIV", std::string("\3owner\0\xC3", 8));
    // ID3v2.3 knows neither UTF-8 nor UTF-16 without a mark, so those texts become UTF-16 with
    // one, while Latin-1 and marked UTF-16 stay as they are. A link and a picture's type name
    // remain single-byte even then. TDRC is split into TYER 2004, TDAT 0605 and TIME 0708, and the
    // seconds are dropped; TDOR keeps just its year. TIPL and TMCL end up in one IPLS at the place
    // of the first, since ID3v2.3 has a single list of people.
    const std::string expected =
        Frame23("TIT2", Text("New")) + Frame23("TYER", Text("2004")) +
        Frame23("TXXX", "\1" + Utf16(u"key") + std::string(2, '\0') + Utf16(u"caf\u00E9")) +
        Frame23("TOPE", std::string("\0One\0Two\0", 9)) +
        Frame23("TSOP", "\1" + Utf16(u"\u03A9 X")) + Frame23("TDAT", Text("0605")) +
        Frame23("TIME", Text("0708")) + Frame23("TORY", Text("1999")) +
        Frame23("IPLS", "\1" + Utf16(u"producer") + std::string(2, '\0') + Utf16(u"Ann") +
                            std::string(2, '\0') + Utf16(u"mix") + std::string(2, '\0') +
                            Utf16(u"Bob") + std::string(2, '\0') + Utf16(u"piano") +
                            std::string(2, '\0') + Utf16(u"Cy") + std::string(2, '\0')) +
        Frame23("COMM", "\1eng" + Utf16(u"note") + std::string(2, '\0') + Utf16(u"\u03A9")) +
        Frame23("WXXX", "\1" + Utf16(u"shop") + std::string(2, '\0') + "http://x") +
        Frame23("APIC", "\1image/png" + std::string(1, '\0') + "\3" + Utf16(u"\u03A9") +
                            std::string(2, '\0') + "PNG") +
        Frame23("TSSE", std::string("\1\xFF\xFEL\0\0\0", 7)) +
        Frame23("PRIV", std::string("\3owner\0\xC3", 8));
    Fixture f;
    f.Read(Tag(4, v24) + kAudio);
    EXPECT_EQ(f.tag.Year(), "2004");
    f.tag.SetTitle("New");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    EXPECT_EQ(ReadBytes(f.file), Tag(3, expected) + kAudio);

    // A recording time of another year than the one written goes with its date; so does
    // one when the year is cleared.
    for (const char* year : {"1990", ""}) {
        Fixture g;
        g.Read(Tag(4, Frame24("TDRC", Text("2004-05-06"))) + kAudio);
        g.tag.SetYear(year);
        ASSERT_TRUE(g.tag.SaveToFile(g.file));
        // With the year cleared nothing is left to write, and the file gets an empty tag of ten
        // bytes; the tag is not removed.
        const std::string frames = *year ? Frame23("TYER", Text(year)) : std::string();
        EXPECT_EQ(ReadBytes(g.file), Tag(3, frames) + kAudio) << year;
    }
}

// What the editor does not change keeps its form: the track frame's text when the number
// is the same, its total when only the number changes.
TEST(ID3v2Wild, TrackTextKeepsItsForm) {
    struct Case {
        const char* text;  // as read; null: no track frame
        int track;
        const char* written;  // null: no track frame
    };
    // The number is compared with the one read, not the text: "02" reads as 2 and so keeps its
    // zero. A new number replaces just the part before the slash, so "2/3" becomes "5/3", and
    // "x/9", which has no number to read, becomes "3/9". Track 0 means none and drops the frame.
    const Case cases[] = {{"2/3", 2, "2/3"}, {"2/3", 5, "5/3"}, {"02", 2, "02"},
                          {"7", 0, nullptr}, {nullptr, 4, "4"}, {"x/9", 3, "3/9"}};
    for (const Case& c : cases) {
        Fixture f;
        // The case without a track frame gets a title instead, so that its file still holds a tag
        // to carry over.
        f.Read(Tag(3, c.text ? Frame23("TRCK", Text(c.text)) : Frame23("TIT2", Text("t"))) +
               kAudio);
        f.tag.SetTrack(static_cast<std::uint8_t>(c.track));
        ASSERT_TRUE(f.tag.SaveToFile(f.file));
        TagInfo info;
        std::int64_t size = 0;
        ASSERT_TRUE(ReadID3v2Tag(f.file, info, size));
        EXPECT_EQ(info.FrameFound[3], c.written != nullptr) << c.text << " " << c.track;
        EXPECT_EQ(info.FrameText[3], c.written ? c.written : "") << c.text << " " << c.track;
    }
}

TEST(ID3v2Read, HeaderOnlyCasesAndShortFiles) {
    Fixture f;
    // The last size bytes 7F 7F are 127 * 128 + 127 = 16,383, while the file has 1010 bytes. The
    // header is recognised, but a size of 0 keeps callers from skipping audio on its word.
    TID3v2& tag = f.Read(std::string("ID3\3\0\0\0\0\x7F\x7F", 10) + kAudio);
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Size(), 0);  // declared size exceeds the file
    // The same tag object is read into again, so this also shows that a file without a tag clears
    // what the previous read found.
    f.Read(kAudio);
    EXPECT_FALSE(tag.Exists());
    // Too short for a ten-byte header: reading, saving and removing each report failure, and the
    // file is left as it was.
    f.Write("ID3\3\0\0\0\0\0");
    EXPECT_FALSE(tag.ReadFromFile(f.file));
    EXPECT_FALSE(tag.SaveToFile(f.file));
    EXPECT_FALSE(tag.RemoveFromFile(f.file));
    EXPECT_EQ(ReadBytes(f.file), "ID3\3\0\0\0\0\0");

    // The tag the editor would write: refused, with its reason, under 10 bytes, whether or
    // not the file's own frames are carried over.
    f.tag.SetTitle("ab");
    // The lengths stand on both sides of the limit, 9 refused and 10 accepted. The accepted one
    // comes last, after refusals by the same tag object, and so also shows that the old reason is
    // cleared.
    for (const std::string bytes :
         {std::string(), std::string("abcde"), std::string(9, 'x'), std::string(10, 'x')}) {
        f.Write(bytes);
        for (const bool carryOver : {true, false}) {
            const mp3io::Source file(f.file);
            std::string written;
            const bool refused = bytes.size() < 10;
            EXPECT_EQ(f.tag.TagToWrite(file, written, carryOver), !refused) << bytes.size();
            EXPECT_EQ(f.tag.Refusal(),
                      refused
                          ? "shorter than 10 bytes, it can be given no ID3v2 tag; left unchanged"
                          : "")
                << bytes.size();
        }
        // Saving has to agree with TagToWrite. It comes last in the round because it changes the
        // file when it succeeds.
        EXPECT_EQ(f.tag.SaveToFile(f.file), bytes.size() >= 10) << bytes.size();
    }
}

TEST(ID3v2Write, TwoLetterTitleBytes) {
    Fixture f;
    f.Write(kAudio);
    // Spaces and tabs around a text are cut off before writing.
    f.tag.SetTitle("  ab \t");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    // Both sizes can be counted by hand: the frame declares 3, the encoding byte and two letters,
    // and the tag declares 0x0D, those 3 and the ten-byte frame header. No padding is added, so
    // the audio follows at byte 23.
    EXPECT_EQ(ReadBytes(f.file),
              std::string("ID3\3\0\0\0\0\0\x0DTIT2\0\0\0\3\0\0\0ab", 23) + kAudio);
}

TEST(ID3v2Write, SizeBytesOfTwentyThousand) {
    Fixture f;
    f.Write(kAudio);
    // The 11 bytes are the frame header and the encoding byte, which brings the tag's body to
    // exactly 20,000.
    f.tag.SetTitle(std::string(20000 - 11, 'q'));
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    // Seven bits to a byte: 20,000 = 1 * 16,384 + 28 * 128 + 32, which gives 00 01 1C 20.
    EXPECT_EQ(ReadBytes(f.file).substr(6, 4), std::string("\0\1\x1C\x20", 4));
    TID3v2 read;
    ASSERT_TRUE(read.ReadFromFile(f.file));
    EXPECT_EQ(read.Size(), 20010);
}

TEST(ID3v2Write, AllFieldsRoundTripInSlotOrder) {
    Fixture f;
    // The language is not set below but comes from the file, and has to find its place among the
    // fields set anew.
    f.Read(Tag(3, Frame23("TLAN", Text("deu"))) + kAudio);
    TID3v2& t = f.tag;
    t.SetTitle("Ti");
    t.SetArtist("Ar");
    t.SetAlbum("Al");
    t.SetTrack(12);
    t.SetYear("2001");
    t.SetGenre("Rock");
    t.SetComment("Co");
    t.SetComposer("Cm");
    t.SetEncoder("En");
    t.SetCopyright("Cr");
    t.SetLink("http://l");
    ASSERT_TRUE(t.SaveToFile(f.file));
    const std::string bytes = ReadBytes(f.file);
    const std::string expected =
        Frame23("TIT2", Text("Ti")) + Frame23("TPE1", Text("Ar")) + Frame23("TALB", Text("Al")) +
        Frame23("TRCK", Text("12")) + Frame23("TYER", Text("2001")) +
        Frame23("TCON", Text("Rock")) + Frame23("COMM", std::string("\0eng\0Co", 7)) +
        Frame23("TCOM", Text("Cm")) + Frame23("TENC", Text("En")) + Frame23("TCOP", Text("Cr")) +
        Frame23("TLAN", Text("deu")) + Frame23("WXXX", std::string("\0\0http://l", 10));
    EXPECT_EQ(bytes, Tag(3, expected) + kAudio);
}

TEST(ID3v2Write, NonLatin1TextBecomesUtf16InUtf8Mode) {
    CodePageScope scope(CodePage::Utf8);
    Fixture f;
    f.Write(kAudio);
    f.tag.SetTitle("\xCE\xA9");
    f.tag.SetArtist("Caf\xC3\xA9");
    f.tag.SetComment("\xCE\xA9");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    // The encoding is chosen for each frame by its own text: the artist fits into Latin-1 and
    // stays single-byte beside the UTF-16 title. In the comment the empty description is a string
    // too, so it has a mark and two zero bytes before the text.
    const std::string expected =
        Frame23("TIT2", std::string("\1\xFF\xFE\xA9\x03", 5)) +
        Frame23("TPE1", std::string("\0Caf\xE9", 5)) +
        Frame23("COMM", std::string("\1eng\xFF\xFE\0\0\xFF\xFE\xA9\x03", 12));
    EXPECT_EQ(ReadBytes(f.file), Tag(3, expected) + kAudio);
    TID3v2 read;
    ASSERT_TRUE(read.ReadFromFile(f.file));
    EXPECT_EQ(read.Title(), "\xCE\xA9");
    EXPECT_EQ(read.Artist(), "Caf\xC3\xA9");
    EXPECT_EQ(read.Comment(), "\xCE\xA9");
}

TEST(ID3v2Write, OtherFramesAreCarriedOver) {
    // The picture data ends in FF 00, the pattern that undoing unsynchronisation would shorten.
    // Nothing flags it here, so both bytes have to stay.
    const std::string apic = Frame23("APIC", std::string("\0image/png\0\3\0PNGDATA\xFF\0", 22));
    const std::string txxx = Frame23("TXXX", std::string("\0key\0value", 10), 0x40, 0x20);
    struct Case {
        const char* name;
        std::string tag;
        std::string carried;  // as ID3v2.3 frames
    };
    // The flags move and so do the bytes they announce. PRIV loses its four length bytes and the
    // zero after FF, and its status bit 0x40 becomes 0x80. GEOB has its group byte 7 first and
    // then the synch-safe length 00 00 01 00, which is 128; ID3v2.3 wants the plain length 00 00
    // 00 80 first and the group byte after it. Its flags 0x49 become 0xA0, compressed 0x80 and
    // grouped 0x20. Encryption goes from 0x04 to 0x40, with the method byte left in front.
    const Case cases[] = {
        {"v2.3 verbatim", Tag(3, Frame23("TIT2", Text("old")) + apic + txxx), apic + txxx},
        {"v2.4 unsynchronised and with data length",
         Tag(4, Frame24("PRIV", std::string("\0\0\0\4o\xFF\0x", 8), 0x40, 0x03)),
         Frame23("PRIV", std::string("o\xFFx", 3), static_cast<char>(0x80), 0)},
        {"v2.4 grouped, compressed",
         Tag(4, Frame24("GEOB", std::string("\7\0\0\1\0ZZ", 7), 0, 0x49)),
         Frame23("GEOB", std::string("\0\0\0\x80\7ZZ", 7), 0, static_cast<char>(0xA0))},
        {"v2.4 encrypted", Tag(4, Frame24("UFID", std::string("\x81secret", 7), 0, 0x04)),
         Frame23("UFID", std::string("\x81secret", 7), 0, 0x40)},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Read(c.tag + kAudio);
        f.tag.SetTitle("new");
        ASSERT_TRUE(f.tag.SaveToFile(f.file)) << c.name;
        // The new title stands alone in front of the carried frames: the old TIT2 of the first
        // case is replaced and not carried over as well.
        EXPECT_EQ(ReadBytes(f.file), Tag(3, Frame23("TIT2", Text("new")) + c.carried) + kAudio)
            << c.name;
    }
}

// What a write does not change keeps its form: the frames of a field the writer leaves as
// read go back as they were (converted where ID3v2.3 has another form); a field set anew
// replaces all of them.
TEST(ID3v2Write, FramesOfUnchangedFieldsAreKept) {
    // All three have an empty description and so count as plain, although their languages differ:
    // "eng", "XXX" and three zero bytes.
    const std::string plainComments = Frame23("COMM", std::string("\0eng\0first", 10)) +
                                      Frame23("COMM", std::string("\0XXX\0second", 11)) +
                                      Frame23("COMM", std::string("\0\0\0\0\0third", 10));
    const std::string noteComment = Frame23("COMM", std::string("\0engnote\0n", 11));
    // edit is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        const char* name;
        std::string tag;
        void (*edit)(TID3v2&);
        std::string written;  // the ID3v2.3 frames after TIT2 "New"
    };
    const auto title = [](TID3v2& t) { t.SetTitle("New"); };
    // The genre "(17)" is shown as Rock, but writing the shown name back would lose the reference,
    // so the frame itself is kept until the field is set. From ID3v2.4, the values 17 and RX get
    // the parentheses ID3v2.3 expects, while Rock stays bare. Setting a comment replaces the plain
    // ones in every language but spares the described one. TDRL and TMOO have no ID3v2.3 frame and
    // become TXXX frames with the old id as description; if the tag already has a TXXX of that
    // description, the converted one is left out, so there are never two.
    const Case cases[] = {
        {"genre reference", Tag(3, Frame23("TCON", Text("(17)"))), title,
         Frame23("TCON", Text("(17)"))},
        {"genre references and text", Tag(3, Frame23("TCON", Text("(52)(53)x"))), title,
         Frame23("TCON", Text("(52)(53)x"))},
        {"genre set anew", Tag(3, Frame23("TCON", Text("(17)"))),
         [](TID3v2& t) {
             t.SetTitle("New");
             t.SetGenre("Pop");
         },
         Frame23("TCON", Text("Pop"))},
        {"v2.3 values", Tag(3, Frame23("TPE1", std::string("\0A\0B\0C", 6))), title,
         Frame23("TPE1", std::string("\0A\0B\0C", 6))},
        {"two artist frames",
         Tag(3, Frame23("TPE1", Text("A")) + Frame23("TPE1", std::string("\1\xFF\xFE"
                                                                         "B\0",
                                                                         5))),
         title,
         Frame23("TPE1", Text("A")) + Frame23("TPE1", std::string("\1\xFF\xFE"
                                                                  "B\0",
                                                                  5))},
        {"artist set anew replaces every value",
         Tag(3, Frame23("TPE1", std::string("\0A\0B", 4)) + Frame23("TPE1", Text("C"))),
         [](TID3v2& t) {
             t.SetTitle("New");
             t.SetArtist("D");
         },
         Frame23("TPE1", Text("D"))},
        {"v2.4 values in utf-8", Tag(4, Frame24("TPE1", std::string("\3A\0\xCE\xA9\0", 6))), title,
         Frame23("TPE1", "\1" + Utf16(u"A") + std::string(2, '\0') + Utf16(u"\u03A9"))},
        {"v2.4 genre numbers",
         Tag(4, Frame24("TCON", std::string("\0"
                                            "17\0Rock\0RX",
                                            11))),
         title, Frame23("TCON", std::string("\0(17)\0Rock\0(RX)", 15))},
        {"plain comments in every language", Tag(3, plainComments + noteComment), title,
         plainComments + noteComment},
        {"comment set anew replaces the plain ones", Tag(3, plainComments + noteComment),
         [](TID3v2& t) {
             t.SetTitle("New");
             t.SetComment("mine");
         },
         Frame23("COMM", std::string("\0eng\0mine", 9)) + noteComment},
        {"v2.4 texts without a v2.3 frame",
         Tag(4, Frame24("TDRL", Text("2001-02-03")) +
                    Frame24("TMOO", std::string("\3\xCE\xA9", 3)) +
                    Frame24("TSOP", Text("Beatles, The"))),
         title,
         Frame23("TXXX", std::string("\0TDRL\0"
                                     "2001-02-03",
                                     16)) +
             Frame23("TXXX", "\1" + Utf16(u"TMOO") + std::string(2, '\0') + Utf16(u"\u03A9")) +
             Frame23("TSOP", Text("Beatles, The"))},
        {"a TXXX of the same description wins",
         Tag(4, Frame24("TDRL", Text("2001")) + Frame24("TXXX", std::string("\0TDRL\0"
                                                                            "1999",
                                                                            10))),
         title,
         Frame23("TXXX", std::string("\0TDRL\0"
                                     "1999",
                                     10))},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Read(c.tag + kAudio);
        c.edit(f.tag);
        ASSERT_TRUE(f.tag.SaveToFile(f.file)) << c.name;
        EXPECT_EQ(ReadBytes(f.file), Tag(3, Frame23("TIT2", Text("New")) + c.written) + kAudio)
            << c.name;
    }
}

// The values of a field as read, for a window or a listing that shows them one by one.
TEST(ID3v2Read, ValuesOfAField) {
    Fixture f;
    f.Read(Tag(4, Frame24("TPE1", std::string("\3A\0B", 4)) + Frame24("TCON", Text("17"))) +
           kAudio);
    EXPECT_EQ(f.tag.Artist(), "A / B");
    // The values come from the frame and not from splitting the shown text, and genre numbers are
    // already turned into names. That is why the text "C / D", once set, is a single value, slash
    // included.
    EXPECT_EQ(f.tag.Values("TPE1"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(f.tag.Values("TCON"), (std::vector<std::string>{"Rock"}));
    EXPECT_TRUE(f.tag.Values("TIT2").empty());
    f.tag.SetArtist("C / D");
    EXPECT_EQ(f.tag.Values("TPE1"), (std::vector<std::string>{"C / D"}));
}

TEST(ID3v2Write, UncarriableFrameLeavesFileAlone) {
    // The first frame is compressed but lacks the length flag, so the uncompressed size that
    // ID3v2.3 asks for is unknown. CRM, the encrypted frame of ID3v2.2, has no successor there,
    // and the frames of a version 5 tag cannot be interpreted.
    const std::string cases[] = {
        Tag(4, Frame24("APIC", "compressed without length", 0, 0x08)),
        Tag(2, Frame22("CRM", "owner\0data")),
        Tag(5, "xxxx"),
    };
    for (const std::string& bytes : cases) {
        Fixture f;
        // The tag object never reads the file beforehand, so the save has to look at the existing
        // tag itself and cannot depend on an earlier ReadFromFile.
        f.Write(bytes + kAudio);
        f.tag.SetTitle("new");
        EXPECT_FALSE(f.tag.SaveToFile(f.file));
        EXPECT_EQ(f.tag.Refusal(), "its ID3v2 tag holds what ID3v2.3 cannot carry; left unchanged");
        EXPECT_EQ(ReadBytes(f.file), bytes + kAudio);
        // The song has to be the only entry: a refused save may not leave a half-built file beside
        // it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(ID3v2Write, OversizedHeaderKeepsOldBytes) {
    Fixture f;
    const std::string old = std::string("ID3\3\0\0\0\0\x7F\x7F", 10) + kAudio;
    f.Write(old);
    f.tag.SetTitle("ab");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    // As the old header claims more than the file holds, it is not taken for a tag that may be cut
    // out. Its ten bytes stay behind the new tag as if they were audio, so nothing is deleted on
    // the strength of a wrong size.
    EXPECT_EQ(ReadBytes(f.file), Tag(3, Frame23("TIT2", Text("ab"))) + old);
}

TEST(ID3v2Write, SaveTwiceThenRemove) {
    Fixture f;
    f.Write(kAudio);
    f.tag.SetTitle("one");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    f.tag.SetTitle("two");
    ASSERT_TRUE(f.tag.SaveToFile(f.file));
    // The second save replaces the first tag; tags do not pile up in front of the audio.
    EXPECT_EQ(ReadBytes(f.file), Tag(3, Frame23("TIT2", Text("two"))) + kAudio);
    ASSERT_TRUE(f.tag.RemoveFromFile(f.file));
    EXPECT_EQ(ReadBytes(f.file), kAudio);
    // With no tag left to remove the result is false, and the file is not changed.
    EXPECT_FALSE(f.tag.RemoveFromFile(f.file));
    EXPECT_EQ(ReadBytes(f.file), kAudio);

    // A file that is nothing but a tag becomes an empty one. The ten-byte minimum applies to
    // writing a tag, not to removing it.
    f.Write(Tag(3, Frame23("TIT2", Text("only"))));
    ASSERT_TRUE(f.tag.RemoveFromFile(f.file));
    EXPECT_EQ(ReadBytes(f.file), "");
}

TEST(ID3v2Write, SavingTheTagTheFileHoldsLeavesItAlone) {
    for (const bool inPlace : {false, true}) {
        Fixture f;
        f.Write(kAudio);
        ID3v2WriteMode mode;
        mode.inPlace = inPlace;
        f.tag.SetWriteMode(mode);
        f.tag.SetTitle("same");
        ASSERT_TRUE(f.tag.SaveToFile(f.file));
        const std::string written = ReadBytes(f.file);
        // The file is dated far back because a rewrite right after the first save could fall into
        // the same second and go unnoticed in st_mtime.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.file.c_str(), past, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(f.file.c_str(), &before), 0);
        ASSERT_TRUE(f.tag.SaveToFile(f.file));
        struct stat after {};
        ASSERT_EQ(::stat(f.file.c_str(), &after), 0);
        EXPECT_EQ(ReadBytes(f.file), written) << inPlace;
        // Two checks for two ways of writing: putting a rebuilt file in the place of the old one
        // changes the inode, while writing in place keeps the inode but moves the modification
        // time.
        EXPECT_EQ(after.st_ino, before.st_ino) << inPlace;
        EXPECT_EQ(after.st_mtime, 1000000000) << inPlace;
    }
}

TEST(ID3v2Write, RebuildKeepsModeFollowsLinksAndSparesTildeFiles) {
    Fixture f;
    f.Write(kAudio);
    ::chmod(f.file.c_str(), 0444);
    // A rebuild that used this name for its temporary or backup file would destroy what is already
    // there.
    WriteBytes(f.dir / "song.mp3~", "someone else's");
    // The target is relative and resolves from the link's own directory, so the save has to follow
    // it from there and not from the working directory.
    std::filesystem::create_symlink("song.mp3", f.dir / "link.mp3");
    f.tag.SetTitle("t");
    ASSERT_TRUE(f.tag.SaveToFile(f.dir / "link.mp3"));
    // Renaming a new file over the path as given would turn the link into a regular file and leave
    // the song untouched, so both the link and the song's bytes are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir / "link.mp3"));
    EXPECT_EQ(ReadBytes(f.file), Tag(3, Frame23("TIT2", Text("t"))) + kAudio);
    EXPECT_EQ(ReadBytes(f.dir / "song.mp3~"), "someone else's");
    struct stat st {};
    ::stat(f.file.c_str(), &st);
    // The file was set to 0444 before the save: the read bits are kept, and the owner's write bit
    // is added. The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The song, its tilde neighbour and the link: a temporary file left behind would be a fourth
    // entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()),
                            std::filesystem::directory_iterator()),
              3);
}

}  // namespace
}  // namespace qv
