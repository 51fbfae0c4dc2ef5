// The MP3 tag editor on real MP3s made by lame: what each kind of run leaves in the tags,
// read back by mutagen, with the audio bytes compared after every run; the working list
// with its playlists; in-place writes that survive a kill at any moment.
#include "tools/mp3/Mp3Edit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>

#include "core/CodePage.h"
#include "core/FileOps.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/ToolBatchTest.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/Mp3Fixture.h"
#include "tools/mp3/TagFormat.h"

namespace qv {
namespace {

using test::MutagenDump;
using test::ReadBytes;
using test::WriteBytes;

// The file a case starts from.
enum class Start {
    Player,     // mutagen's ID3v2.4 tag with an iTunNORM comment, TXXX and a picture; ID3v1
    PlainV2,    // our own ID3v2 tag of the twelve frames only; ID3v1
    V2NoTrack,  // an ID3v2 tag without a track frame; ID3v1 with track 5
};

// The ID3v1 values after a run; exists false: no tag.
struct V1Expect {
    // A case that leaves this alone expects the ID3v1 tag to be there and its title to equal the
    // text below, even when that text is empty. ASingleBlankClearsTheTitle relies on this.
    bool exists = true;
    std::string title;
    int track = -1;  // -1: not checked
    // -1: not checked. 0 cannot mean that, because it is a real genre: the case with Blues expects
    // 0, and the cases whose genre has no place in the ID3v1 list expect 255.
    int genre = -1;
};

// Stands in for the value of a frame the dump does not hold, so one comparison covers both
// directions: a frame that should be gone and one that should be there.
constexpr const char* kAbsent = "<absent>";

// One row of the run table: the file to start from, the options that differ from the test's base
// settings, and the tags expected afterwards.
struct EditCase {
    const char* name;
    Start start;
    // Called after the options have been reset, so it only names what the case changes and may
    // switch "only if need" or the capitals back on.
    std::function<void(Mp3EditOptions&)> set;
    // Only the frames listed here are compared by value. A frame the case does not mention can
    // differ without failing this check, though both ways of writing must still agree on it.
    std::map<std::string, std::string> v2;  // frames mutagen sees; kAbsent: not there
    V1Expect v1;
    bool v2Gone = false;  // the run removes the ID3v2 tag
};

// googletest finds this by argument lookup, so it has to stay in the namespace of EditCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture for the runs on files: it makes an MP3 with a known pair of tags and cuts the audio
// back out, so that tests can tell a change of tags from a change of sound.
class Mp3EditFiles : public test::ToolBatchTest<Mp3Edit> {
  protected:
    // A skip here leaves SetUp at once and the test body does not run, so the later steps can
    // count on both programs being there.
    void SetUp() override {
        if (test::MutagenPython().empty())
            GTEST_SKIP() << "python3 with mutagen is needed";
        if (!test::CanEncodeMp3())
            GTEST_SKIP() << "sox and lame are needed";
        // The tone is encoded by the first test that gets here and kept as bytes. Later tests
        // write copies of it into their own folders and do not start the encoder again.
        if (tone_.empty())
            tone_ = ReadBytes(test::EncodeMp3(dir.path(), "tone.mp3", 44100, 2, "-b 128", 1.0));
        // Off at the window's first opening only; the cases say when they want them.
        tool.options.upperFirst = false;
        tool.options.id3v2OnlyIfNeed = false;
    }

    std::string Tone(const std::string& name) { return Make(name, tone_); }

    // The two tags disagree on purpose-made values: "V1 Title" and track 3 in ID3v1 against "Song"
    // and track 5 in ID3v2. A result therefore shows which tag a value was taken from.
    std::string File(Start start, const std::string& name) {
        const std::string path = Tone(name);
        TID3v1 v1;
        v1.SetTitle("V1 Title");
        v1.SetTrack(3);
        v1.SetGenreID(8);  // Jazz
        switch (start) {
            case Start::Player:
                test::MutagenPeer("player '" + path + "'");
                break;
            case Start::PlainV2: {
                TID3v2 v2;
                v2.SetTitle("Song");
                v2.SetArtist("Artist");
                v2.SetTrack(5);
                // The tag is built with 512 bytes of padding, which gives a later in-place write
                // room to grow without moving the audio.
                v2.SetWriteMode({.inPlace = false, .padding = 512});
                v2.SaveToFile(path);
                break;
            }
            case Start::V2NoTrack: {
                TID3v2 v2;
                v2.SetTitle("Song");
                v2.SaveToFile(path);
                // Replaces the 3 set above. The ID3v2 tag has no track here, so a 5 found in it
                // after a run can only have come from ID3v1.
                v1.SetTrack(5);
                break;
            }
        }
        // Written last, because an ID3v1 record is the final 128 bytes of a file and the cases
        // above may still rewrite what stands before it.
        v1.SaveToFile(path);
        return path;
    }

    // Returns what lies between the tags. Both are read afresh from the file, so the result is
    // comparable before and after a run even if a tag grew, shrank or was removed.
    static std::string Audio(const std::string& path) {
        TID3v1 v1;
        TID3v2 v2;
        v1.ReadFromFile(path);
        v2.ReadFromFile(path);
        const std::string bytes = ReadBytes(path);
        // With a 2048-byte ID3v2 tag, 16000 bytes of audio and an ID3v1 record the file has 18176
        // bytes: end is 18048, and the piece returned starts at 2048 and is 18048 - 2048 = 16000
        // bytes long.
        const std::size_t end = bytes.size() - (v1.Exists() ? 128 : 0);
        return bytes.substr(static_cast<std::size_t>(v2.Size()), end - v2.Size());
    }

    // Static, since googletest builds a new fixture object for each test and the encoded bytes
    // have to outlive it.
    static std::string tone_;
};

std::string Mp3EditFiles::tone_;

// Adds the case parameter to the fixture. The plain TEST_F tests below use Mp3EditFiles directly
// and so run once, not once per case.
class Mp3EditRuns : public Mp3EditFiles, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Mp3EditRuns, LeaveTheTagsTheCaseSaysAndTheAudioAsItWas) {
    const EditCase& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    // The same run written in place and by a rebuild gives the same tags.
    std::map<std::string, std::string> seen[2];
    // The flag is also the index into seen: 1 holds the tags written in place, 0 those of the
    // rebuild. Each pass starts from its own new file.
    for (const bool inPlace : {true, false}) {
        const std::string path = File(c.start, inPlace ? "in-place.mp3" : "rebuilt.mp3");
        // Taken before the run, as the reference for the comparison after it.
        const std::string audio = Audio(path);
        // A full reset, because a run can change the options it was given (a track of 300 becomes
        // 0) and the second pass must not inherit that. It also undoes what SetUp switched off,
        // hence the next two lines.
        tool.options = Mp3EditOptions{};
        tool.options.upperFirst = false;
        tool.options.id3v2OnlyIfNeed = false;
        tool.options.inPlace = inPlace;
        // Last of the settings, so the case has the final word over the ones above.
        c.set(tool.options);
        const BatchResult result = Run({path});
        ASSERT_EQ(result.outcome, BatchOutcome::Finished) << result.message;
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(Audio(path), audio) << "in place " << inPlace;

        seen[inPlace] = MutagenDump(path);
        const auto& frames = seen[inPlace];
        for (const auto& [key, value] : c.v2) {
            // The lookup goes through count first, since at() throws on a missing key and would
            // end the case before the other frames are compared.
            const std::string found = frames.count(key) ? frames.at(key) : kAbsent;
            EXPECT_EQ(found, value) << key;
        }
        TID3v2 v2;
        v2.ReadFromFile(path);
        EXPECT_EQ(v2.Exists(), !c.v2Gone);
        if (!c.v2Gone) {
            // The editor has no field for these three frames, so whatever a case edits they must
            // come through the rewrite. The iTunNORM comment has its own description and is a
            // different frame from COMM::eng, the one the comment field edits.
            if (c.start == Start::Player) {
                EXPECT_EQ(frames.count("APIC:cover"), 1u);
                EXPECT_EQ(frames.count("TXXX:key"), 1u);
                EXPECT_EQ(frames.count("COMM:iTunNORM:eng") ? frames.at("COMM:iTunNORM:eng") : "",
                          " 000001A2 000001B3 00002A10");
            }
        }
        TID3v1 v1;
        v1.ReadFromFile(path);
        // The values are read only if a tag is expected; for a removed one, its absence is the
        // whole check.
        EXPECT_EQ(v1.Exists(), c.v1.exists);
        if (c.v1.exists) {
            EXPECT_EQ(v1.Title(), c.v1.title);
            if (c.v1.track >= 0) {
                EXPECT_EQ(v1.Track(), c.v1.track);
            }
            if (c.v1.genre >= 0) {
                EXPECT_EQ(v1.GenreID(), c.v1.genre);
            }
        }
    }
    // Compares the complete dumps, so a frame that no case lists still has to be the same after
    // both ways of writing.
    EXPECT_EQ(seen[0], seen[1]);
}

// One character more than an ID3v1 title can hold, so it is the shortest title that needs an ID3v2
// tag to be kept whole.
const std::string kTitle31(31, 't');

// The function at the end turns each case's name into its test name, so names must be unique and
// made of letters, digits and underscores. The first case sets the pattern for the others: an
// empty title field gives "Song" in both tags, while the genre left at "current" stays Rock in
// ID3v2 and 8 in ID3v1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mp3EditRuns,
    ::testing::Values(
        EditCase{"AllFieldsEmptyRewriteBothTagsFromTheirOwnValues",
                 Start::Player,
                 [](Mp3EditOptions&) {},
                 {{"version", "3"},
                  {"TIT2", "Song"},
                  {"TPE1", "Artist"},
                  {"TALB", "Album"},
                  {"TRCK", "5/12"},
                  {"TYER", "2004"},
                  {"TCON", "Rock"},
                  {"COMM::eng", "my comment"}},
                 {.title = "Song", .track = 5, .genre = 8}},
        EditCase{"ASingleBlankClearsTheTitle",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.title = " "; },
                 {{"TIT2", kAbsent}, {"TPE1", "Artist"}},
                 {.title = ""}},
        EditCase{"GenreNone",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.genreId = kGenreNone; },
                 {{"TCON", kAbsent}},
                 {.title = "Song", .genre = 255}},
        EditCase{"GenreFromTheList",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.genreId = GenrePosition("Blues"); },
                 {{"TCON", "Blues"}},
                 {.title = "Song", .genre = 0}},
        EditCase{"GenreAsFreeText",
                 Start::Player,
                 [](Mp3EditOptions& o) {
                     // Both options are needed: the position says that the text counts, and the
                     // text gives the genre. "Chiptune" is not in the ID3v1 list, so that tag gets
                     // 255.
                     o.genreId = kGenreFreeText;
                     o.genreText = "Chiptune";
                 },
                 {{"TCON", "Chiptune"}},
                 {.title = "Song", .genre = 255}},
        EditCase{"ANewYearLeavesNoOldRecordingTime",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.year = "1999"; },
                 {{"TYER", "1999"}, {"TDRC", kAbsent}},
                 {.title = "Song"}},
        EditCase{"ANewTrackNumberKeepsTheTotal",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.track = "7"; },
                 {{"TRCK", "7/12"}},
                 {.title = "Song", .track = 7}},
        EditCase{"AnEditedCommentKeepsThePlayersComment",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.comment = "new"; },
                 {{"COMM::eng", "new"}},
                 {.title = "Song"}},
        EditCase{"OnlyIfNeedKeepsATagWithAPicture",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.id3v2OnlyIfNeed = true; },
                 {{"TIT2", "Song"}},
                 {.title = "Song"}},
        EditCase{"OnlyIfNeedRemovesATagWhoseValuesFitIntoId3v1",
                 Start::PlainV2,
                 [](Mp3EditOptions& o) { o.id3v2OnlyIfNeed = true; },
                 {},
                 {.title = "Song", .track = 5},
                 true},
        EditCase{"OnlyIfNeedWritesALongTitleWhole",
                 Start::PlainV2,
                 [](Mp3EditOptions& o) {
                     // The tag would be dropped if its values fitted into ID3v1. The 31-character
                     // title does not, so ID3v2 stays and holds it whole, while ID3v1 gets the
                     // first 30 characters.
                     o.id3v2OnlyIfNeed = true;
                     o.title = kTitle31;
                 },
                 {{"TIT2", kTitle31}},
                 {.title = kTitle31.substr(0, 30)}},
        EditCase{"AMissingTrackFrameDoesNotHideTheId3v1Track",
                 Start::V2NoTrack,
                 [](Mp3EditOptions&) {},
                 {{"TRCK", "5"}},
                 {.title = "Song", .track = 5}},
        EditCase{"CopyId3v1ToId3v2",
                 Start::Player,
                 [](Mp3EditOptions& o) {
                     // With both tags out of use no field is written and only the copy acts. It
                     // replaces the values and does not merge them: ID3v1 has no artist, so TPE1
                     // disappears, yet the total of 12 survives beside the new track 3.
                     o.useId3v1 = o.useId3v2 = false;
                     o.copyV1ToV2 = true;
                 },
                 {{"TIT2", "V1 Title"}, {"TRCK", "3/12"}, {"TCON", "Jazz"}, {"TPE1", kAbsent}},
                 {.title = "V1 Title"}},
        EditCase{"CopyId3v2ToId3v1",
                 Start::Player,
                 [](Mp3EditOptions& o) {
                     // The other direction also carries the genre across: Rock becomes 17 in
                     // ID3v1, whereas an ordinary edit with the genre at "current" leaves the 8
                     // there. Of track 5/12 only the 5 has a place.
                     o.useId3v1 = o.useId3v2 = false;
                     o.copyV2ToV1 = true;
                 },
                 {{"TIT2", "Song"}},
                 {.title = "Song", .track = 5, .genre = 17}},
        EditCase{"RemoveId3v1",
                 Start::Player,
                 [](Mp3EditOptions& o) { o.removeV1 = true; },
                 {{"TIT2", "Song"}},
                 {.exists = false, .title = ""}},
        EditCase{"RemoveId3v2",
                 Start::PlainV2,
                 [](Mp3EditOptions& o) {
                     // ID3v1 is still in use and ends up with "Song", which was only in the ID3v2
                     // tag. The values therefore have to be read before that tag is removed.
                     o.useId3v2 = false;
                     o.removeV2 = true;
                 },
                 {},
                 {.title = "Song"},
                 true},
        EditCase{"UppercaseFirstCharacters",
                 Start::Player,
                 [](Mp3EditOptions& o) {
                     // These values are given as options and are capitalised because
                     // capitalizeGiven keeps its default. The expected texts fix two details:
                     // "abba" becomes capitals throughout, and the letter after the apostrophe in
                     // "o'neil" stays small.
                     o.upperFirst = true;
                     o.artist = "abba";
                     o.title = "the o'neil song";
                 },
                 {{"TPE1", "ABBA"}, {"TIT2", "The O'neil Song"}},
                 {.title = "The O'neil Song"}}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(Mp3EditFiles, EditsInPlaceKeepTheFileAndRebuildsReplaceIt) {
    const std::string path = File(Start::Player, "a.mp3");
    // The inode number tells the two ways of writing apart: an in-place edit keeps it, while a
    // rebuild puts another file under the same path.
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    tool.options.artist = "X";
    Run({path});
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The new tag takes up exactly the space of the old one, so the audio does not move and the
    // length stays.
    EXPECT_EQ(after.st_size, before.st_size);

    tool.options.inPlace = false;
    tool.options.artist = "Y";
    Run({path});
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(MutagenDump(path).at("TPE1"), "Y");

    // Changes that reach past the first 4 KB page (the picture after the artist moves)
    // cannot be written in one page: the file is rebuilt.
    const std::string large = Tone("large.mp3");
    test::MutagenPeer("player '" + large + "' 8000");
    tool.options.inPlace = true;
    tool.options.artist = "Z";
    // This first run brings the tag into the editor's own form. The file is measured after it, so
    // the comparison below concerns the longer artist alone.
    Run({large});
    ASSERT_EQ(::stat(large.c_str(), &before), 0);
    tool.options.artist = "A much longer artist";
    Run({large});
    ASSERT_EQ(::stat(large.c_str(), &after), 0);
    // In-place writing is still switched on here; the new inode shows that the run fell back to a
    // rebuild by itself.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(MutagenDump(large).at("TPE1"), "A much longer artist");
    EXPECT_EQ(MutagenDump(large).count("APIC:cover"), 1u);
}

TEST_F(Mp3EditFiles, AFileWithoutAConfirmedFrameKeepsItsTags) {
    // Tags around bytes that hold no MPEG frame.
    const std::string path = Make("noise.mp3", std::string(5000, 'x'));
    // Each tag holds something the other lacks: the title and track are only in ID3v2, the artist
    // and genre only in ID3v1. ID3v2 is saved first because the ID3v1 record belongs at the very
    // end.
    TID3v2 v2;
    v2.SetTitle("Kept");
    v2.SetTrack(4);
    ASSERT_TRUE(v2.SaveToFile(path));
    TID3v1 v1;
    v1.SetArtist("Kept too");
    v1.SetGenreID(17);
    ASSERT_TRUE(v1.SaveToFile(path));
    // No field is given, so each tag keeps its own values and fills its gaps from the other: the
    // artist goes into ID3v2 and the title into ID3v1.
    Run({path});
    TID3v1 r1;
    TID3v2 r2;
    r1.ReadFromFile(path);
    r2.ReadFromFile(path);
    EXPECT_EQ(r2.Title(), "Kept");
    EXPECT_EQ(r2.Artist(), "Kept too");
    EXPECT_EQ(r2.Track(), 4);
    EXPECT_EQ(r1.Title(), "Kept");
    EXPECT_EQ(r1.GenreID(), 17);
}

TEST_F(Mp3EditFiles, ATagThatCannotBeRewrittenIsAFailureAndTheFileKeepsEveryByte) {
    // An ID3v2.2 tag with a frame that has no ID3v2.3 form is never rewritten, and the file
    // does not get the ID3v1 record of the same edit either: all of the edit or none of it.
    const std::string tag = std::string("ID3\x02\x00\x00\x00\x00\x00\x0B", 10) + "XYZ" +
                            std::string("\x00\x00\x05", 3) + "hello";
    // The explicit lengths above keep the zero bytes, at which a plain literal would end. The size
    // in the header, 11, is the frame's 3 bytes of name, 3 of length and 5 of text, so the audio
    // begins right after "hello".
    const std::string path = Make("odd.mp3", tag + tone_);
    // Asks for the ID3v1 record explicitly, so that an edit done by halves would show as 128 extra
    // bytes at the end of the file.
    tool.options.useId3v1 = true;
    tool.options.title = "New";
    const BatchResult result = Run({path});
    // The run itself goes on to its end; the file is reported in the list of failures under the
    // path it was given by.
    EXPECT_EQ(result.failures, std::vector<std::string>{path});
    EXPECT_EQ(ReadBytes(path), tag + tone_);
}

TEST_F(Mp3EditFiles, AReadOnlyFileIsLeftAloneWithoutAProgressStep) {
    const std::string path = File(Start::Player, "locked.mp3");
    const std::string bytes = ReadBytes(path);
    ::chmod(path.c_str(), 0444);
    tool.options.artist = "X";
    Run({path});
    EXPECT_EQ(ReadBytes(path), bytes);
    // The file is still announced as started. Only the progress step is left out, so a listener
    // cannot expect one percent event for each start.
    EXPECT_EQ(events.started, std::vector<std::string>{path});
    EXPECT_TRUE(events.percents.empty());
}

TEST_F(Mp3EditFiles, TenEntriesWithAPlaylistOfFiveAreFourteenFiles) {
    std::vector<std::string> selected;
    std::string playlist;
    // The playlist holds bare names with CRLF line ends, so the five files are found only if the
    // names are taken relative to the playlist's own folder.
    for (int i = 0; i < 5; ++i)
        playlist += ExtractFileName(Tone("list/p" + std::to_string(i) + ".mp3")) + "\r\n";
    selected.push_back(Make("list/songs.m3u", playlist));
    for (int i = 0; i < 9; ++i)
        selected.push_back(Tone("s" + std::to_string(i) + ".mp3"));
    Run(selected);
    // 5 files from the playlist and 9 selected directly make 14. The playlist is replaced by its
    // entries and is not counted as a file itself.
    EXPECT_EQ(events.started.size(), 14u);
    ASSERT_EQ(events.percents.size(), 14u);
    EXPECT_EQ(events.percents.back(), 100);
}

TEST(Mp3EditPlaylist, TakesMp3LinesRelativeToItsFolderAndAbsolutePathsAsWritten) {
    test::TempDir dir;
    const std::string path = (dir / "list.m3u").string();
    // The input mixes LF and CRLF line ends, and its last line has no end at all. The #EXTM3U line
    // and c.wav are to be dropped, while b.MP3 shows that the extension is matched in either case.
    WriteBytes(path,
               "#EXTM3U\r\n"
               "a.mp3\r\n"
               "C:\\Music\\b.MP3\n"
               "c.wav\r"
               "\n"
               "/music/d.mp3\n"
               "sub/e.mp3\n"
               "file:///music/f%20g.mp3\n"
               "http://example.org/h.mp3");
    const std::string folder = dir.path().string() + "/";
    // The order of the lines is kept. Only a.mp3 and sub/e.mp3 get the folder in front; the file:
    // address becomes a plain path with %20 turned into a blank, and the drive path and the http
    // address stay as written.
    EXPECT_EQ(ReadPlaylist(path),
              (std::vector<std::string>{folder + "a.mp3", "C:\\Music\\b.MP3", "/music/d.mp3",
                                        folder + "sub/e.mp3", "/music/f g.mp3",
                                        "http://example.org/h.mp3"}));
}

TEST_F(Mp3EditFiles, TrackNumbers) {
    const std::string path = File(Start::Player, "a.mp3");
    // A track given as an option is checked before the first file, so a bad one ends the run with
    // nothing started.
    tool.options.track = "x1";
    BatchResult result = Run({path});
    EXPECT_EQ(result.outcome, BatchOutcome::NothingToDo);
    EXPECT_EQ(result.message, "'x1' is not a valid integer value");
    EXPECT_TRUE(events.started.empty());

    // 300 is a valid number but more than the single byte of an ID3v1 track can hold. The run puts
    // 0 into the option itself, which is how the window comes to show 0 in its field.
    tool.options.track = "300";
    Run({path});
    EXPECT_EQ(tool.options.track, "0");
    TID3v1 v1;
    v1.ReadFromFile(path);
    EXPECT_EQ(v1.Track(), 0);

    // A track taken from the file name is checked file by file: it ends the run.
    tool.options.track.clear();
    // The template %5 takes the whole name without its extension, "seven", as the track. That is
    // known only once the file is reached, so the outcome is Error here and not NothingToDo as for
    // "x1".
    tool.options.useFileName = true;
    tool.options.fileNameTemplate = "%5";
    const std::string named = Tone("seven.mp3");
    result = Run({named});
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    EXPECT_EQ(result.message, "'seven' is not a valid integer value.");
}

TEST_F(Mp3EditFiles, TemplatesFillTheFieldsTheyName) {
    // The text between the codes splits the name: "07 - Intro" against "%5 - %2" gives track 07,
    // stored as 7, and title "Intro". The folder "Band" matches "%1" as a whole and becomes the
    // artist.
    const std::string path = Tone("Band/07 - Intro.mp3");
    tool.options.useFileName = true;
    tool.options.fileNameTemplate = "%5 - %2";
    tool.options.useDirName = true;
    tool.options.dirNameTemplate = "%1";
    Run({path});
    TID3v2 v2;
    v2.ReadFromFile(path);
    EXPECT_EQ(v2.Title(), "Intro");
    EXPECT_EQ(v2.Artist(), "Band");
    EXPECT_EQ(v2.Track(), 7);
}

// A process killed at a random moment while it edits the tag again and again leaves the
// tag as one of its writes made it, whole, and the audio as it was. The child works on
// the file without the flush at the end of a run, so that its writes follow each other
// closely and a kill falls into one often.
TEST_F(Mp3EditFiles, AKillAtAnyMomentLeavesTheOldTagOrTheNewOne) {
    // The values of write i: artists of different lengths move every frame after them.
    const auto artistOf = [](int i) {
        // The artist depends on i alone, so the number in a title is enough to tell which artist
        // belongs to it. i = 1 gives "A", i = 2 gives 42 letters and i = 48 gives 88, the longest.
        return i % 2 ? std::string("A") : std::string(40 + i % 50, 'B');
    };
    for (const bool inPlace : {true, false}) {
        const std::string path = File(Start::Player, inPlace ? "kill-in.mp3" : "kill-re.mp3");
        const std::string audio = Audio(path);
        // The reference for the frames the child never sets. They have to keep these values
        // through every round.
        const std::map<std::string, std::string> before = MutagenDump(path);
        // Fixed seeds give the same series of delays in each test run, though where a kill falls
        // still depends on the machine.
        std::mt19937 random(inPlace ? 7 : 8);
        // The rounds share one file, so each starts from whatever the last kill left behind, and
        // damage would carry on into the later rounds.
        for (int round = 0; round < 25; ++round) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child never leaves this block: the loop has no end and only the kill stops it.
            // It must not return, or it would go on with the tests and the clean-up as a second
            // process.
            if (child == 0) {
                tool.options.inPlace = inPlace;
                // The context is put together by hand, because ProcessFile is called directly and
                // not through a run.
                RunControl run;
                std::vector<std::string> selected{path}, output, failures;
                FileContext ctx(run, texts, false, output, failures);
                // Counts from 0 again in each round. Title and artist are set as a pair for every
                // write, and the check in the parent depends on that pairing.
                for (int i = 0;; ++i) {
                    tool.options.artist = artistOf(i);
                    tool.options.title = "Title " + std::to_string(i);
                    tool.ProcessFile(path, ctx);
                }
            }
            ::usleep(3000 + random() % 20000);
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            TID3v2 v2;
            // Reading has to succeed after any kill; if it does not, the test stops, as the later
            // rounds would build on a broken file.
            ASSERT_TRUE(v2.ReadFromFile(path));
            const std::string title = v2.Title();
            // "Song" means that no write had finished yet, so the artist is still the first one.
            // Otherwise the number follows the 6 characters of "Title ": "Title 12" stands for
            // artistOf(12), 52 letters. A tag mixed from two writes would pair a title with the
            // wrong artist.
            const std::string artist =
                title == "Song" ? "Artist" : artistOf(std::atoi(title.c_str() + 6));
            EXPECT_TRUE(title == "Song" || title.rfind("Title ", 0) == 0) << title;
            EXPECT_EQ(v2.Artist(), artist) << title;
            EXPECT_EQ(Audio(path), audio);
            const auto frames = MutagenDump(path);
            for (const char* kept : {"APIC:cover", "TXXX:key", "COMM:iTunNORM:eng"})
                EXPECT_EQ(frames.count(kept) ? frames.at(kept) : "", before.at(kept)) << kept;
        }
    }
}

// Every field of the table reaches every column it claims: its flag sets the option the run
// takes it from, a dry run names it for each tag that holds it, and the run writes it into
// the ID3v2.3 frame the table names (as mutagen reads it) and into its ID3v1 slot.
TEST_F(Mp3EditFiles, EveryFieldGoesFromItsFlagIntoTheTagsThatHoldIt) {
    CodePageScope scope(CodePage::Utf8);
    const auto& rows = Mp3EditOptions::Table().rows;
    for (const TagFieldInfo& f : TagFields()) {
        SCOPED_TRACE(f.name);
        // Each value suits its field: a bare number for a track, four digits for the year, and a
        // genre from the list, since free text would have no ID3v1 number to be read back from.
        const std::string value = f.kind == FieldKind::NumberWithTotal ? "7"
                                  : f.id == FieldId::Year              ? "1999"
                                  : f.kind == FieldKind::Genre         ? "Blues"
                                                                       : "Zq value";
        // Reset for each field, so that only the one under test is given and a value left from the
        // field before cannot make it pass.
        tool.options = Mp3EditOptions{};
        tool.options.upperFirst = false;
        tool.options.id3v2OnlyIfNeed = false;
        if (f.kind == FieldKind::Genre) {
            // Its flag is the command's own: it chooses the genre box's entry.
            tool.options.genreId = GenrePosition(value);
        } else {
            // Rows without a flag hold a null pointer, which must not be turned into a
            // string_view; the test of r.flag comes first for that reason.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
                return r.flag && std::string_view(r.flag) == f.flag;
            });
            ASSERT_NE(row, rows.end());
            ASSERT_NE(Mp3EditOptions::Given(f.id), nullptr);
            // The flag's row and Given must point to the same member. If they differed, the
            // command line would fill one option while the run read another.
            EXPECT_TRUE(row->member ==
                        OptionRow<Mp3EditOptions>::Member(Mp3EditOptions::Given(f.id)));
            tool.options.*Mp3EditOptions::Given(f.id) = value;
        }
        // PlainV2 has a track without a total, so the 7 is read back as "7"; the Player file would
        // give "7/12".
        const std::string path = File(Start::PlainV2, std::string(f.name) + ".mp3");
        // The lines of the field before are dropped, or its output could be taken for this one's.
        events.lines.clear();
        Run({path}, true);
        for (const char* tag : {"ID3v2", "ID3v1"}) {
            // ID3v2 holds each field of the table, ID3v1 only those with a slot named there. The
            // dry run must print a line in the first case and must not in the second.
            const bool holds = std::string_view(tag) == "ID3v1" ? f.id3v1 != nullptr : true;
            const std::string named = "  " + std::string(tag) + " " + f.name + ": ";
            const bool shown =
                std::any_of(events.lines.begin(), events.lines.end(),
                            [&](const std::string& l) { return l.starts_with(named); });
            EXPECT_EQ(shown, holds) << tag;
        }

        Run({path});
        const auto frames = MutagenDump(path);
        EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&](const auto& frame) {
            // Only the start of the key is compared, because mutagen adds a description and a
            // language to some names, as in COMM::eng.
            return frame.first.starts_with(f.id3v23) && frame.second == value;
        })) << f.id3v23;
        TID3v1 v1;
        TID3v2 v2;
        v1.ReadFromFile(path);
        v2.ReadFromFile(path);
        EXPECT_EQ(Id3v2Format(v2).Read(f.id), value);
        // A field without an ID3v1 slot has to read back as empty, which shows that its value did
        // not end up in some other slot.
        EXPECT_EQ(Id3v1Format(v1).Read(f.id), f.id3v1 ? value : "");
    }
}

// Typed values are written as typed when the window asks so; values from names and from the
// files' tags are capitalised all the same; the command line capitalises its values too.
TEST_F(Mp3EditFiles, UppercaseFirstLeavesTypedValuesAsTypedWhenAsked) {
    // The same typed values go through both settings, and only the expected spelling differs:
    // "McCartney" stays as it is for the window and becomes "Mccartney" for the command line.
    const struct {
        const char* name;
        bool capitalizeGiven;
        const char *title, *artist, *album;
    } cases[] = {
        {"window", false, "iPhone Blues", "Paul McCartney", "OK Computer"},
        {"command line", true, "Iphone Blues", "Paul Mccartney", "Ok Computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // After the reset upperFirst has its default, on, unlike in the other tests; the capitals
        // are what is tested here.
        tool.options = Mp3EditOptions{};
        tool.options.id3v2OnlyIfNeed = false;
        tool.options.capitalizeGiven = c.capitalizeGiven;
        tool.options.title = "iPhone Blues";
        tool.options.artist = "Paul McCartney";
        tool.options.album = "OK Computer";
        const std::string typed = File(Start::PlainV2, std::string(c.name) + "/typed.mp3");
        // The title from the file's name, the artist from the file's own tag.
        const std::string named = Tone(std::string(c.name) + "/the o'neil song.mp3");
        TID3v2 own;
        own.SetArtist("the beatles");
        ASSERT_TRUE(own.SaveToFile(named));
        Run({typed});
        TID3v2 v2;
        v2.ReadFromFile(typed);
        EXPECT_EQ(v2.Title(), c.title);
        EXPECT_EQ(v2.Artist(), c.artist);
        EXPECT_EQ(v2.Album(), c.album);

        // The title option still holds "iPhone Blues", yet the name gives the title: a template
        // takes precedence over a typed value.
        tool.options.useFileName = true;
        tool.options.fileNameTemplate = "%2";
        // With no artist given the file's own "the beatles" is used. The album stays typed, so it
        // is again the one value of the three that differs between the two cases.
        tool.options.artist.clear();
        Run({named});
        v2.ReadFromFile(named);
        EXPECT_EQ(v2.Title(), "The O'neil Song");
        EXPECT_EQ(v2.Artist(), "The Beatles");
        EXPECT_EQ(v2.Album(), c.album);
    }
}

TEST(Mp3EditOptionTable, MapsKeysMembersAndFlags) {
    using O = Mp3EditOptions;
    // The text lists the defaults as they are stored, in the order of the rows with a key. A row
    // gives the key, the member, the flag and, where there is one, the flag for the opposite. A
    // null key means that the option is not stored, as for the title or the copy and remove
    // operations, which therefore apply to one session only.
    test::ExpectOptionTable<O>(
        O::Table(),
        "[mp3editor]\nUpperFirst=1\nAutoDetect=0\nID3v1=1\nID3v2=1\nID3v1Exists=0\n"
        "ID3v2Exists=0\nID3v2Need=1\nUseFileName=0\nUseDirName=0\nFileName=\nDirName=\n"
        "Comment=\nURL=\nEncodedBy=\nGenreID=0\nInPlace=1\n",
        {{nullptr, &O::title, "--title"},
         {nullptr, &O::artist, "--artist"},
         {nullptr, &O::album, "--album"},
         {nullptr, &O::year, "--year"},
         {nullptr, &O::track, "--track"},
         {nullptr, &O::composer, "--composer"},
         {nullptr, &O::copyright, "--copyright"},
         {"UpperFirst", &O::upperFirst, nullptr},
         {"AutoDetect", &O::autoDetect, "--auto-detect-encoder"},
         {"ID3v1", &O::useId3v1, "--id3v1", "--no-id3v1"},
         {"ID3v2", &O::useId3v2, "--id3v2", "--no-id3v2"},
         {"ID3v1Exists", &O::id3v1OnlyIfExists, "--id3v1-only-if-exists"},
         {"ID3v2Exists", &O::id3v2OnlyIfExists, "--id3v2-only-if-exists"},
         {"ID3v2Need", &O::id3v2OnlyIfNeed, nullptr},
         {"UseFileName", &O::useFileName, nullptr},
         {"UseDirName", &O::useDirName, nullptr},
         {"FileName", &O::fileNameTemplate, "--from-file-name"},
         {"DirName", &O::dirNameTemplate, "--from-dir-name"},
         {"Comment", &O::comment, "--comment"},
         {"URL", &O::url, "--url"},
         {"EncodedBy", &O::encodedBy, "--encoded-by"},
         {"GenreID", &O::genreId, nullptr},
         {"InPlace", &O::inPlace, "--in-place", "--rebuild"},
         {nullptr, &O::copyV1ToV2, "--copy-v1-to-v2"},
         {nullptr, &O::copyV2ToV1, "--copy-v2-to-v1"},
         {nullptr, &O::removeV1, "--remove-id3v1"},
         {nullptr, &O::removeV2, "--remove-id3v2"}});
}

}  // namespace
}  // namespace qv
