// The renamer: every code and option on a table of files in fresh folders (odd names
// included: blanks, a leading dash, a newline, bytes that are not UTF-8), zero padding and
// the number list, the MP3 codes on real MP3s, taken names, and the batch: the plan and the
// run agree, a rename never replaces a file, and a failed one keeps its entry.
#include "tools/renamer/Renamer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/RunError.h"
#include "core/ShortDate.h"
#include "core/StrToInt.h"
#include "tests/support/OptionTableCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolBatchTest.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/Mp3Fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Starts from the default options and lets the function change them, so a table row states only
// what differs. The parameter is a plain function pointer, which a lambda converts to only when it
// captures nothing; values from outside the lambda cannot be used in a row.
RenamerOptions With(void (*change)(RenamerOptions&)) {
    RenamerOptions o;
    change(o);
    return o;
}

RenamerOptions Template(std::string templ) {
    RenamerOptions o;
    o.newName = std::move(templ);
    return o;
}

// The template is set after the change has run, so the first argument wins even if the function
// assigns newName itself.
RenamerOptions Template(std::string templ, void (*change)(RenamerOptions&)) {
    RenamerOptions o = With(change);
    o.newName = std::move(templ);
    return o;
}

// ---- One file's new name ----

struct NameCase {
    const char* name;
    // It is written after the others, so a row that named it again in `others` would have that
    // content overwritten.
    std::string file;  // the file renamed, alone in a fresh folder but for others
    std::string content;
    RenamerOptions options;
    std::string expected;  // its new name in that folder
    // Handed to NewNameFor as it stands. These rows do not go through NumberList, so "007" appears
    // in the new name exactly as written here.
    std::string number = {};
    std::vector<std::string> others = {};  // files present beside it; "x/" is a folder
    // Decides which bytes form a letter. The byte E9 stays as it is in a UTF-8 row but turns into
    // C9 under upper case in the Cp1252 row.
    CodePage codePage = CodePage::Utf8;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class NewName : public ::testing::TestWithParam<NameCase> {};

// Builds a fresh folder for each row, because the result depends on what lies beside the file: a
// taken name gets a suffix. Only the name is worked out here; nothing is renamed on disk.
TEST_P(NewName, FromTheTemplateAndTheOptions) {
    const NameCase& c = GetParam();
    // Has to be in place before NewNameFor is called, since changing case and counting characters
    // to remove both depend on the code page.
    CodePageScope scope(c.codePage);
    TempDir dir;
    for (const std::string& other : c.others) {
        // The trailing slash is the table's own mark for a folder. "b.txt/" makes a folder called
        // b.txt, which shows that a name can be taken by something other than a file.
        if (other.ends_with('/'))
            fs::create_directory(dir / other);
        else
            WriteBytes(dir / other, "other");
    }
    // Kept as a string because that is what NewNameFor takes. The file really exists, so the rows
    // on taken names can tell its own entry from a stranger's.
    const std::string path = (dir / c.file).string();
    WriteBytes(path, c.content);
    // Compares whole paths, so a row also fails if the new name lands in another folder, for
    // instance because a slash in the template was left in.
    EXPECT_EQ(NewNameFor(c.options, path, c.number), (dir / c.expected).string());
}

// The columns are the name, file, content, options, expected name, number, files beside it and
// code page; the last three may be left out. The extension is handled apart from the rest of the
// name. With "a.b.c" the template's %%1 gives "a.b", the brackets go round that, and ".c" is put
// back, making "[a.b].c".
const NameCase kNameCases[] = {
    // The codes.
    {"CurrentName", "song.txt", "", Template("%%1"), "song.txt"},
    {"EmptyTemplateIsTheCurrentName", "song.txt", "", Template(""), "song.txt"},
    {"TextAroundTheName", "song.txt", "", Template("x-%%1-y"), "x-song-y.txt"},
    {"NameWithoutExtension", "README", "", Template("%%1!"), "README!"},
    {"NameOfDotsLosesOnlyTheLastPart", "a.b.c", "", Template("[%%1]"), "[a.b].c"},
    {"HiddenNameIsAllExtension", ".profile", "", Template("x%%1"), "x.profile"},
    {"NumberCode", "a.txt", "", Template("%%3 - %%1"), "007 - a.txt", "007"},
    {"NoNumberNoText", "a.txt", "", Template("n%%3n"), "nn.txt"},
    {"LineCode", "a.txt", "one\ntwo\r\nthree",
     Template("%%6", [](RenamerOptions& o) { o.lineNumber = 2; }), "two.txt"},
    {"LastLineWithoutBreak", "a.txt", "one\ntwo\r\nthree",
     Template("%%6", [](RenamerOptions& o) { o.lineNumber = 3; }), "three.txt"},
    {"LoneCrEndsALine", "a.txt", "one\rtwo",
     Template("%%6", [](RenamerOptions& o) { o.lineNumber = 2; }), "two.txt"},
    {"LineBeyondTheEndIsEmpty", "a.txt", "one\ntwo\n",
     Template("x%%6", [](RenamerOptions& o) { o.lineNumber = 3; }), "x.txt"},
    {"TextEndsAtAZeroByte", "a.txt", std::string("one\ntwo\0three\nfour", 18),
     Template("x%%6", [](RenamerOptions& o) { o.lineNumber = 3; }), "x.txt"},
    {"FirstLineByDefault", "a.txt", "first\nsecond", Template("%%6"), "first.txt"},
    {"BetweenQuotes", "a.txt", "say \"word\" now",
     Template("%%4", [](RenamerOptions& o) { o.opening4 = o.closing4 = "\""; }), "word.txt"},
    {"BetweenDelimitersInOtherCase", "a.txt", "<Title>Home</TITLE>",
     Template("%%4",
              [](RenamerOptions& o) {
                  // The file holds <Title> and </TITLE>, so both delimiters match only when case
                  // is ignored. The text between them keeps its own case.
                  o.opening4 = "<title>";
                  o.closing4 = "</title>";
              }),
     "Home.txt"},
    {"SecondPairWithLineBreaks", "a.txt", "x\nSTART\nmid\nEND\n",
     Template("%%5",
              [](RenamerOptions& o) {
                  // The delimiters carry CR LF while the file has bare LF, yet they must match: a
                  // line break in a delimiter stands for the file's own kind of break. The breaks
                  // belong to the delimiters, so "mid" comes out without them.
                  o.opening5 = "start\r\n";
                  o.closing5 = "\r\nend";
              }),
     "mid.txt"},
    {"BothPairsInOneTemplate", "a.txt", "(1) [2]",
     Template("%%5%%4",
              [](RenamerOptions& o) {
                  // Each code searches with its own pair, whatever the order in the file. %%5
                  // finds "2" and %%4 finds "1", so the template %%5%%4 gives "21".
                  o.opening4 = "(";
                  o.closing4 = ")";
                  o.opening5 = "[";
                  o.closing5 = "]";
              }),
     "21.txt"},
    {"MissingClosingGivesNothing", "a.txt", "<open",
     Template("x%%4",
              [](RenamerOptions& o) {
                  // The opening is found but the closing is not. The code then gives nothing, not
                  // the rest of the text, and only the "x" of the template remains.
                  o.opening4 = "<";
                  o.closing4 = ">";
              }),
     "x.txt"},
    {"TextAcrossLinesBecomesBlank", "a.txt", "<two\nlines>",
     Template("%%4",
              [](RenamerOptions& o) {
                  // Delimited text may run over a line end. The break inside it becomes one blank,
                  // unlike a break in the file's current name, which %%1 keeps.
                  o.opening4 = "<";
                  o.closing4 = ">";
              }),
     "two lines.txt"},
    {"Mp3CodesVanishOnOtherFiles", "x.wav", "", Template("%TRACK%ALL"), "ACKL.wav"},
    {"EveryMp3CodeVanishesOnOtherFiles", "x.wav", "", Template("[%T%A%AL%Y%G%C%TR]"), "[].wav"},
    {"CodeInOtherCaseIsText", "a.txt", "", Template("%t%%a%tr"), "%t%%a%tr.txt"},
    {"NameHoldingCodesIsNotExpandedAgain", "%%1 %G %%3.txt", "", Template("%%1"), "%%1 %G %%3.txt",
     "9"},
    {"ValueAndTemplateDoNotMakeACode", "50%.txt", "", Template("%%1T"), "50%T.txt"},
    {"PercentBeforeACode", "song.txt", "", Template("%%%1"), "%song.txt"},
    {"SameCodeTwice", "ab.txt", "", Template("%%1%%1"), "abab.txt"},
    // The clean-up.
    {"CleanUp", "a.txt", "", Template("a/b:c<d>\"e\"?*"), "a-b-c[d]'e'.txt"},
    {"BackslashBecomesHyphenBarStays", "a.txt", "", Template("a\\b|c"), "a-b|c.txt"},
    {"QuestionMarksOnlyLeaveTheBareExtension", "a.txt", "", Template("???"), ".txt"},
    {"RemovedMarksJoinCrAndLf", "a.txt", "", Template("a\r?\nb"), "a b.txt"},
    {"NewlineInTheNameStays", "line\nbreak.txt", "", Template("%%1"), "line\nbreak.txt"},
    // Odd names.
    {"Blanks", "  two  blanks .txt", "",
     Template("%%1", [](RenamerOptions& o) { o.capitalize = true; }), "  Two  Blanks .txt"},
    {"LeadingDash", "-rf.txt", "", Template("%%1", [](RenamerOptions& o) { o.upperCase = true; }),
     "-RF.txt"},
    {"BytesThatAreNotUtf8", "caf\xE9-\xFF.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.upperCase = true; }), "CAF\xE9-\xFF.txt"},
    {"Cp1252LettersChangeCase",
     "caf\xE9.txt",
     "",
     Template("%%1", [](RenamerOptions& o) { o.upperCase = true; }),
     "CAF\xC9.txt",
     {},
     {},
     CodePage::Cp1252},
    // The case rules.
    {"CapitalizeWords", "the o'neil file-2nd.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.capitalize = true; }), "The O'neil File-2Nd.txt"},
    {"CapitalizeApostrophes", "rock'n'roll 2nd-hand.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.capitalize = true; }), "Rock'n'roll 2Nd-Hand.txt"},
    {"CapitalizeHasNoBandExceptions", "abba.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.capitalize = true; }), "Abba.txt"},
    {"LowerCaseUtf8", "\xC3\x89T\xC3\x89.TXT", "",
     Template("%%1", [](RenamerOptions& o) { o.lowerCase = true; }), "\xC3\xA9t\xC3\xA9.TXT"},
    {"UpperCaseWinsWhenAllAreOn", "mIxEd.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.capitalize = o.lowerCase = o.upperCase = true; }),
     "MIXED.txt"},
    // The extension.
    {"ChangeMatchingExtension", "a.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // Both extensions are written without the dot. "a.txt" matches "txt", and the
                  // dot before "htm" is supplied by the renamer.
                  o.changeExt = true;
                  o.oldExt = "txt";
                  o.newExt = "htm";
              }),
     "a.htm"},
    {"ExtensionInOtherCaseStays", "A.TXT", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The old extension is compared with its case, so "TXT" is not "txt" and the
                  // file keeps its extension. This differs from the delimiters and the conversion,
                  // which ignore case.
                  o.changeExt = true;
                  o.oldExt = "txt";
                  o.newExt = "htm";
              }),
     "A.TXT"},
    {"EmptyOldExtensionMatchesAny", "a.doc", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // oldExt stays empty, which counts as a match for any extension and not for
                  // files without one.
                  o.changeExt = true;
                  o.newExt = "htm";
              }),
     "a.htm"},
    {"StarMatchesAny", "a.doc", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The star gives the same result as an empty old extension for a file that has
                  // one: "doc" is replaced by "htm".
                  o.changeExt = true;
                  o.oldExt = "*";
                  o.newExt = "htm";
              }),
     "a.htm"},
    {"StarAddsToANameWithout", "a", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // A name without an extension is matched by the star as well, and then gains
                  // both the dot and the new extension.
                  o.changeExt = true;
                  o.oldExt = "*";
                  o.newExt = "htm";
              }),
     "a.htm"},
    {"EmptyNewExtensionRemovesIt", "a.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // newExt stays empty, which removes the extension together with its dot: the
                  // result is "a", not "a.".
                  o.changeExt = true;
                  o.oldExt = "txt";
              }),
     "a"},
    {"ExtensionsUnchangedWhenOff", "a.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // changeExt is left off. The two fields may then hold text, even a matching one,
                  // without any effect.
                  o.oldExt = "txt";
                  o.newExt = "htm";
              }),
     "a.txt"},
    // Removal of characters.
    {"RemoveFromTheEnd", "abcdef.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The count applies to the name without its extension: "abcdef" loses "def" and
                  // ".txt" is untouched.
                  o.removeChars = 3;
                  o.fromEnd = true;
              }),
     "abc.txt"},
    {"RemoveFromTheBeginning", "abcdef.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.removeChars = 3; }), "def.txt"},
    {"ShortNameIsLeftAlone", "ab.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // Three characters are to go but the name has two, so nothing is removed. A name
                  // of exactly three does lose them all, as the row RemoveAllOfTheName shows: the
                  // limit is the count itself, not one more.
                  o.removeChars = 3;
                  o.fromEnd = true;
              }),
     "ab.txt"},
    {"RemoveAllOfTheName", "abc.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.removeChars = 3; }), ".txt"},
    {"RemoveCountsCharacters",
     "\xC3\xA9\xC3\xA9"
     "ab.txt",
     "", Template("%%1", [](RenamerOptions& o) { o.removeChars = 2; }), "ab.txt"},
    {"RemoveFromTheEndCountsCharacters", "ab\xC3\xA9\xC3\xA9.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The name has four characters in six bytes. Cutting two bytes would take only
                  // one of the accented letters, while cutting two characters takes both and
                  // leaves "ab".
                  o.removeChars = 2;
                  o.fromEnd = true;
              }),
     "ab.txt"},
    // Conversion.
    {"ConvertToNothingIgnoringCase", "ABab-ab.txt", "",
     Template("%%1", [](RenamerOptions& o) { o.convertFrom = "ab"; }), "-.txt"},
    {"ConvertedTextIsNotMatchedAgain", "axb.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The replacement contains the text searched for. The search has to go on behind
                  // the inserted "xx"; going over it again would find new matches without end.
                  o.convertFrom = "x";
                  o.convertTo = "xx";
              }),
     "axxb.txt"},
    {"ConvertUtf8IgnoringCase", "\xC3\x89t\xC3\xA9.txt", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // The name starts with the capital form of the letter and ends with the small
                  // one. Both match the small one given here, so ignoring case must work on UTF-8
                  // letters and not just on ASCII.
                  o.convertFrom = "\xC3\xA9";
                  o.convertTo = "e";
              }),
     "ete.txt"},
    {"ConvertLeavesTheExtension", "a.aaa", "",
     Template("%%1",
              [](RenamerOptions& o) {
                  // "aaa" would match three times over, but the conversion sees only the name
                  // before the extension.
                  o.convertFrom = "a";
                  o.convertTo = "b";
              }),
     "b.aaa"},
    // The order of the steps.
    {"RemovalBeforeConversion", "a.txt", "",
     Template("abcabc",
              [](RenamerOptions& o) {
                  // Removal first cuts "abcabc" to "abc", and doubling the c then gives "abcc".
                  // The other way round, "abccabcc" less three characters would be "abcca".
                  o.removeChars = 3;
                  o.fromEnd = true;
                  o.convertFrom = "c";
                  o.convertTo = "cc";
              }),
     "abcc.txt"},
    {"CleanUpBeforeConversion", "a.txt", "",
     Template("a/b",
              [](RenamerOptions& o) {
                  // The slash has already become a hyphen when the conversion looks for it, so
                  // nothing is found. Converting first would have given "axb".
                  o.convertFrom = "/";
                  o.convertTo = "x";
              }),
     "a-b.txt"},
    {"CaseBeforeConversion", "a.txt", "",
     Template("Ab",
              [](RenamerOptions& o) {
                  // Converting "b" to "b" looks idle but shows the order. Upper case makes "AB",
                  // and the conversion, ignoring case, then puts a small b back. With the case
                  // step last the name would be "AB".
                  o.upperCase = true;
                  o.convertFrom = "b";
                  o.convertTo = "b";
              }),
     "Ab.txt"},
    // Names already taken.
    {"TakenNameGetsASuffix", "a.txt", "", Template("b"), "b [1].txt", {}, {"b.txt"}},
    {"NextFreeSuffix", "a.txt", "", Template("b"), "b [2].txt", {}, {"b.txt", "b [1].txt"}},
    {"SuffixBeforeANewExtension",
     "a.txt",
     "",
     Template("b",
              [](RenamerOptions& o) {
                  // With oldExt empty any extension is changed, so the name tested is "b.htm", not
                  // "b.txt". It is taken, and the suffix goes in front of the new extension.
                  o.changeExt = true;
                  o.newExt = "htm";
              }),
     "b [1].htm",
     {},
     {"b.htm"}},
    {"OwnNameIsNotTaken", "a.txt", "", Template("a"), "a.txt", {}, {"a [1].txt"}},
    {"OwnSuffixedNameIsKept", "b [1].txt", "", Template("b"), "b [1].txt", {}, {"b.txt"}},
    {"CaseOnlyChange", "a.txt", "", Template("A"), "A.txt"},
    {"OtherFileInOtherCaseIsAnotherFile", "a.txt", "", Template("A"), "A [1].txt", {}, {"A.txt"}},
    {"FolderTakesTheName", "a.txt", "", Template("b"), "b [1].txt", {}, {"b.txt/"}},
};

// ValuesIn makes one test of each row, so a new row needs no code besides its entry in the table.
INSTANTIATE_TEST_SUITE_P(Codes, NewName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             // GoogleTest builds the test's name from this, so row names must be
                             // unique and consist of letters, digits and underscores.
                             return info.param.name;
                         });

// Sets a known time of last change on the file and expects %%2 to give that day. The expected text
// comes from ShortDateString rather than a literal, so the test holds whatever date form the
// locale uses.
TEST(RenamerDate, LastChangeInTheShortDateFormCleanedUp) {
    TempDir dir;
    const std::string path = (dir / "a.txt").string();
    WriteBytes(path, "");
    std::tm noon{};
    // struct tm counts years from 1900 and months from 0, so 126 and the 11 below mean December
    // 2026.
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 14;
    // Noon leaves hours on either side, so a shift of an hour between clock forms could not move
    // the file to another day.
    noon.tm_hour = 12;
    // A negative value makes mktime work out for itself whether summer time applies on that day.
    noon.tm_isdst = -1;
    const std::time_t changed = std::mktime(&noon);
    // The file clock may have another epoch than the system clock, so the time has to be converted
    // before it is set.
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(changed)));
    const std::string date = ShortDateString(changed);
    // With an empty date both sides of the comparison below could come out as ".txt", and the test
    // would pass without having shown a date.
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(NewNameFor(Template("%%2"), path, ""), (dir / (CleanUpName(date) + ".txt")).string());
    // The C locale writes 12/14/26: the slashes become hyphens.
    if (date == "12/14/26") {
        // Checked only where the locale gives this form. The slashes must go, since in a file name
        // they would be read as folders.
        EXPECT_EQ(CleanUpName(date), "12-14-26");
    }
}

// Calls ExpandTemplate directly, on a path that was never created, to tell codes that need the
// file's text from those that need only its name.
TEST(RenamerRead, UnreadableFileForALineEndsWithTheFileError) {
    TempDir dir;
    const std::string path = (dir / "gone.txt").string();
    try {
        ExpandTemplate("%%6", path, "", RenamerOptions{});
        // Reached only when no error was thrown; without it a silent empty result would pass.
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        // The exact text is compared, because the message has to name the file that failed and not
        // just say that something did.
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path + ".");
    }
    // The codes that do not read the file do not fail on it.
    EXPECT_EQ(ExpandTemplate("%%1%T", path, "", RenamerOptions{}), "gone");
}

// ---- The MP3 codes on real MP3s ----

struct V1Tag {
    // EveryField fills this type by position, so the order of the members is part of its meaning:
    // title, artist, album, year, comment, track, genre.
    std::string title, artist, album, year, comment;
    std::uint8_t track = 0;
    // ID3v1 stores the genre as a number in which 0 is a genre of its own, so "none" cannot be the
    // zero that the other fields start with.
    std::uint8_t genre = 255;
};

// Here the genre is text, as ID3v2 allows any wording. That is why one row can set "Trip-Hop"
// against the numbered genre of an ID3v1 tag.
struct V2Tag {
    std::string title, artist, album, year, comment, genre;
    std::uint8_t track = 0;
};

struct Mp3Case {
    const char* name;
    std::string file;
    // An absent tag is not written to the file at all, which is a different case from a tag that
    // is there with empty fields.
    std::optional<V1Tag> v1;
    std::optional<V2Tag> v2;
    std::string templ;
    std::string expected;
    bool stream = true;  // false: the file holds no MPEG audio, only the tags
};

void PrintTo(const Mp3Case& c, std::ostream* os) {
    *os << c.name;
}

// Fills one field and leaves the rest at their defaults, so a row that compares titles depends on
// nothing else in the tag.
V1Tag V1Title(std::string title) {
    V1Tag t;
    t.title = std::move(title);
    return t;
}

V2Tag V2Title(std::string title) {
    V2Tag t;
    t.title = std::move(title);
    return t;
}

class Mp3Codes : public ::testing::TestWithParam<Mp3Case> {
  protected:
    // One second of tone, encoded once for all rows; each row tags its own copy.
    static void SetUpTestSuite() {
        // Made by the suite and not by each test, since encoding the tone is the slow part. It
        // must outlive every row, because each copies its audio from here.
        folder_ = std::make_unique<TempDir>();
        // Without the encoders tone_ stays an empty path, and the rows take that as the sign to
        // skip.
        if (test::CanEncodeMp3())
            tone_ = test::EncodeMp3(folder_->path(), "tone.mp3", 44100, 1, "-b 64", 1.0);
    }
    // Removes the folder when the suite ends instead of leaving it to the destruction of static
    // objects at program exit.
    static void TearDownTestSuite() { folder_.reset(); }

    static inline std::unique_ptr<TempDir> folder_;
    static inline fs::path tone_;
};

// Tags a copy of the tone as the row asks and works out the name from it. A code takes the longer
// of the two tags' texts, counted in characters, and ID3v2's when they are equally long.
TEST_P(Mp3Codes, TakeTheTagFields) {
    // The skip returns from the test at once, so the empty path never reaches copy_file.
    if (tone_.empty())
        GTEST_SKIP() << "sox and lame are needed";
    const Mp3Case& c = GetParam();
    CodePageScope scope(CodePage::Utf8);
    TempDir dir;
    const fs::path path = dir / c.file;
    // The copy keeps the shared tone free of tags; tagging the original would carry one row's
    // fields into the next. The other branch writes 4000 letters, in which no MPEG frame can be
    // found, so the tags are there but the audio is not.
    if (c.stream)
        fs::copy_file(tone_, path);
    else
        WriteBytes(path, std::string(4000, 'x'));
    if (c.v2) {
        // Every field is set, including those the row leaves empty, so a present tag with an empty
        // title has to lose to a longer ID3v1 title.
        TID3v2 tag;
        tag.SetTitle(c.v2->title);
        tag.SetArtist(c.v2->artist);
        tag.SetAlbum(c.v2->album);
        tag.SetYear(c.v2->year);
        tag.SetComment(c.v2->comment);
        tag.SetGenre(c.v2->genre);
        tag.SetTrack(c.v2->track);
        // A failed write must end the row here. Going on would compare the name of an untagged
        // file and report a wrong name instead of the real cause.
        ASSERT_TRUE(tag.SaveToFile(path));
    }
    if (c.v1) {
        TID3v1 tag;
        tag.SetTitle(c.v1->title);
        tag.SetArtist(c.v1->artist);
        tag.SetAlbum(c.v1->album);
        tag.SetYear(c.v1->year);
        tag.SetComment(c.v1->comment);
        tag.SetTrack(c.v1->track);
        // The ID3v1 genre is given by number and the renamer has to turn it into a name: 17 comes
        // out as "Rock", while 200 has no name and gives no text.
        tag.SetGenreID(c.v1->genre);
        ASSERT_TRUE(tag.SaveToFile(path));
    }
    EXPECT_EQ(NewNameFor(Template(c.templ), path.string(), ""), (dir / c.expected).string());
}

// Serves the template "%TRACK%ALL", where codes overlap. %TR gives "03", "ACK" is text, %AL gives
// "Best" and the last "L" is text. Were %T and %A tried first, both empty here, the result would
// be "RACKLL".
V1Tag AlbumAndTrack() {
    V1Tag t;
    t.album = "Best";
    t.track = 3;
    return t;
}

// Each field holds a different text, so a code that reads the wrong field shows up in the expected
// name. Track 5 appears as "05" and genre 17 as "Rock".
V1Tag EveryField() {
    V1Tag t{"Song", "Band", "Album", "1999", "Note", 5, 17};
    return t;
}

// A track of 0 is what a tag without a number has, and %TR turns it into "00" rather than nothing.
V1Tag Track(std::uint8_t track) {
    V1Tag t;
    t.track = track;
    return t;
}

// Pairs with Track in two rows, 3 against 12 and 12 against 3. Both must give "12", so the digits
// are compared before the zero is added: "03" would be as long as "12", and the ID3v2 tag would
// win the second row with the wrong number.
V2Tag V2Track(std::uint8_t track) {
    V2Tag t;
    t.track = track;
    return t;
}

// Used with 17, which the genre table names, and 200, which it does not.
V1Tag Genre(std::uint8_t genre) {
    V1Tag t;
    t.genre = genre;
    return t;
}

V2Tag V2Genre(std::string genre) {
    V2Tag t;
    t.genre = std::move(genre);
    return t;
}

// In LengthInCharactersNotBytes both titles take two bytes, but "ab" is two characters and the
// accented letter one. Counting bytes would make a tie, which ID3v2 wins, and the expected name
// would be the letter. NoAudioNoTags shows that full tags count for nothing in a file without MPEG
// audio.
INSTANTIATE_TEST_SUITE_P(
    Tags, Mp3Codes,
    ::testing::Values(
        Mp3Case{"TrackAndAlbumBeforeTitleAndArtist", "x.mp3", AlbumAndTrack(), std::nullopt,
                "%TRACK%ALL", "03ACKBestL.mp3"},
        Mp3Case{"ExtensionInCapitals", "x.MP3", V1Title("Song"), std::nullopt, "%T", "Song.MP3"},
        Mp3Case{"EveryField", "x.mp3", EveryField(), std::nullopt, "%A - %T (%AL, %Y) %G %C %TR",
                "Band - Song (Album, 1999) Rock Note 05.mp3"},
        Mp3Case{"LongerId3v2TitleWins", "x.mp3", V1Title("Song"), V2Title("Song (live)"), "%T",
                "Song (live).mp3"},
        Mp3Case{"ShorterId3v2TitleLoses", "x.mp3", V1Title("Song"), V2Title("So"), "%T",
                "Song.mp3"},
        Mp3Case{"EqualLengthTakesId3v2", "x.mp3", V1Title("Abc"), V2Title("Xyz"), "%T", "Xyz.mp3"},
        Mp3Case{"Id3v2Alone", "x.mp3", std::nullopt, V2Title("Only"), "%T", "Only.mp3"},
        Mp3Case{"LengthInCharactersNotBytes", "x.mp3", V1Title("ab"), V2Title("\xC3\xA9"), "%T",
                "ab.mp3"},
        Mp3Case{"OneDigitTrackGetsAZero", "x.mp3", Track(7), std::nullopt, "%TR", "07.mp3"},
        Mp3Case{"NoTagsGiveTwoZeros", "x.mp3", std::nullopt, std::nullopt, "[%TR%T%A]", "[00].mp3"},
        Mp3Case{"LongerTrackFromId3v2", "x.mp3", Track(3), V2Track(12), "%TR", "12.mp3"},
        Mp3Case{"LongerTrackFromId3v1", "x.mp3", Track(12), V2Track(3), "%TR", "12.mp3"},
        Mp3Case{"Id3v1GenreName", "x.mp3", Genre(17), std::nullopt, "%G", "Rock.mp3"},
        Mp3Case{"LongerId3v2Genre", "x.mp3", Genre(17), V2Genre("Trip-Hop"), "%G", "Trip-Hop.mp3"},
        Mp3Case{"GenreOutsideTheTable", "x.mp3", Genre(200), std::nullopt, "g%G", "g.mp3"},
        Mp3Case{"TagTextIsCleanedUp", "x.mp3", std::nullopt, V2Title("AC/DC: Live?"), "%T",
                "AC-DC- Live.mp3"},
        Mp3Case{"TagTextHoldingCodesIsNotExpanded", "x.mp3", V1Title("%%1 %A"), std::nullopt, "%T",
                "%%1 %A.mp3"},
        Mp3Case{"Id3v1TextEndsAtAZeroByte", "x.mp3", V1Title(std::string("12345\0junk", 10)),
                std::nullopt, "%TR. %A - %T", "00.  - 12345.mp3"},
        Mp3Case{"NoAudioNoTags", "x.mp3", EveryField(), std::nullopt, "[%T%TR]", "[00].mp3",
                false}),
    [](const ::testing::TestParamInfo<Mp3Case>& info) { return info.param.name; });

// A tag text that is not UTF-8 (an ID3v2.4 title said to be UTF-8 holding a Latin-1 byte)
// goes into a UTF-8 name with U+FFFD in place of the byte, as `tags` shows it.
TEST(Mp3Codes, InvalidUtf8BecomesReplacementCharacter) {
    // The tag and the audio are put together byte by byte. That allows text which is wrong for its
    // declared encoding, and it lets the test run where sox and lame are missing.
    CodePageScope scope(CodePage::Utf8);
    TempDir dir;
    // The frame's size field says 5: one byte for the encoding, where 3 means UTF-8, and four for
    // the text. With the ten bytes of the frame header that makes 15, and the length is passed
    // explicitly because the string would otherwise end at its first zero byte.
    const std::string frame = std::string("TIT2\0\0\0\5\0\0\3Caf\xE9", 15);
    // The tag header is ten bytes and ends in a four-byte size that uses seven bits per byte. The
    // frame's 15 bytes fit in the last of them, so the other three stay zero and one cast is
    // enough.
    const std::string tag =
        std::string("ID3\4\0\0\0\0\0", 9) + static_cast<char>(frame.size()) + frame;
    // Frames of MPEG-1 layer III at 128 kbit/s and 44.1 kHz, 417 bytes each.
    std::string frames;
    // Real frame headers are needed, since the codes give nothing for a file without MPEG audio.
    // Each frame is four header bytes and 413 zeros, 417 in all, so that the next header lies
    // exactly where the first one's bit rate says.
    for (int i = 0; i < 8; ++i)
        frames += std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\0');
    const fs::path path = dir / "x.mp3";
    WriteBytes(path, tag + frames);
    EXPECT_EQ(NewNameFor(Template("%T"), path.string(), ""),
              (dir / "Caf\xEF\xBF\xBD.mp3").string());
}

// ---- Zero padding and the number list ----

TEST(ZeroPad, PadsOrStripsLeadingZeros) {
    // The width is a minimum, not a limit. Zeros are added up to it and leading zeros beyond it
    // are taken away, but other digits never are: "0120" at width 3 becomes "120", while "120" at
    // width 2 stays. At width 0 a number of zeros alone vanishes.
    const struct {
        const char* digits;
        std::size_t width;
        const char* padded;
    } rows[] = {
        {"1", 3, "001"},    {"1000", 3, "1000"}, {"007", 3, "007"}, {"007", 1, "7"},
        {"000", 2, "00"},   {"000", 0, ""},      {"", 2, "00"},     {"120", 2, "120"},
        {"0120", 3, "120"}, {"5", 0, "5"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ZeroPad(r.digits, r.width), r.padded) << r.digits << " width " << r.width;
}

// One start number, width sample and template, with the list they should give for `count` entries.
struct NumberCase {
    const char* name;
    RenamerOptions options;
    std::string templ;
    std::size_t count;
    std::vector<std::string> numbers;  // the list's first ones and its last
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

// Of the width sample only the length matters: "100" asks for three places and "9" for one.
RenamerOptions Numbers(const char* start, const char* width, bool zeroes) {
    RenamerOptions o;
    o.startNumber = start;
    o.widthSample = width;
    o.zeroes = zeroes;
    return o;
}

class NumberListTable : public ::testing::TestWithParam<NumberCase> {};

// The list has one number per entry of the selection, so position i in it belongs to file i. Long
// lists are checked at the start and at the very end only.
TEST_P(NumberListTable, OneNumberPerEntry) {
    const NumberCase& c = GetParam();
    const std::vector<std::string> list = NumberList(c.options, c.templ, c.count);
    // An empty expectation means that no list is made, because the template does not contain %%3.
    if (c.numbers.empty()) {
        EXPECT_TRUE(list.empty());
        return;
    }
    // Must hold before the elements are read by index, and stops the test if it does not.
    ASSERT_EQ(list.size(), c.count);
    // Leaves out the last expected number, which belongs to the list's end and not to this
    // position. With 150 entries and four expected numbers it checks entries 0 to 2, and the line
    // below checks entry 149.
    for (std::size_t i = 0; i + 1 < c.numbers.size(); ++i)
        EXPECT_EQ(list[i], c.numbers[i]) << i;
    EXPECT_EQ(list.back(), c.numbers.back());
}

// The start is read as a number first, so "007" counts on as 7 and 8, and zeros return only when
// asked for: with the sample "1000" it becomes "0007". Counting may pass the largest start
// allowed, so the counter needs more than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Lists, NumberListTable,
    ::testing::Values(
        NumberCase{"ZeroesToTheSampleWidth",
                   Numbers("1", "100", true),
                   "%%3",
                   150,
                   {"001", "002", "003", "150"}},
        NumberCase{
            "SampleIsNoUpperBound", Numbers("8", "9", true), "%%3", 4, {"8", "9", "10", "11"}},
        NumberCase{
            "LeadingZerosOfTheStartAreDropped", Numbers("007", "100", false), "%%3", 2, {"7", "8"}},
        NumberCase{
            "PaddedStartWithZeroes", Numbers("007", "1000", true), "%%3", 2, {"0007", "0008"}},
        NumberCase{"SignedStart", Numbers("-2", "100", false), "a%%3", 4, {"-2", "-1", "0", "1"}},
        NumberCase{"PastTheLargestStart",
                   Numbers("2147483647", "1", false),
                   "%%3",
                   2,
                   {"2147483647", "2147483648"}},
        NumberCase{"NoListWithoutTheCode", Numbers("1", "100", true), "%%1 %%2", 3, {}}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// The list holds an empty text, stray characters, a leading blank, signs without digits, and the
// first values past each end of the 32-bit range. All get the same message, with the text quoted
// as it was typed.
TEST(NumberList, StartThatIsNotAnIntegerIsRefused) {
    for (const char* start : {"", "x", "12a", " 1", "+", "-", "+-1", "2147483648", "-2147483649",
                              "99999999999999999999"}) {
        // Refused whether or not the template numbers the files.
        for (const char* templ : {"%%3", "%%1"}) {
            try {
                // Even the template %%1, which needs no numbers, must lead to the error, so the
                // start has to be read before the search for %%3.
                NumberList(Numbers(start, "100", false), templ, 1);
                ADD_FAILURE() << start;
            } catch (const RunError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "'" + std::string(start) + "' is not a valid integer value");
            }
        }
    }
    // The other side of the limits: a plus sign is accepted, and so is the lowest 32-bit value.
    EXPECT_EQ(StrToInt("+12"), 12);
    // Written as a subtraction because 2147483648 does not fit an int, so the direct form would be
    // a negated value of a wider type.
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
}

// ---- The batch ----

class RenamerBatch : public test::ToolBatchTest<Renamer> {
  protected:
    // Gives the full path, which is what the selected list, the plan and the output lines hold;
    // the folder listing holds names alone.
    std::string At(const std::string& name) const { return (dir / name).string(); }
    // Each run's output lines alone.
    BatchResult Run(std::vector<std::string>& selected, bool dryRun = false) {
        events.lines.clear();
        // The base class has to be named. This method hides the base's Run, and a plain call would
        // call itself without end.
        return ToolBatchTest::Run(selected, dryRun);
    }
    // Plans the whole batch without renaming anything and leaves the list as it is, so a test can
    // look at the targets and then run the same list.
    std::vector<PlannedAction> Plan(const std::vector<std::string>& selected) {
        RunControl run;
        return PlanBatch(tool, selected, run, texts);
    }
    // The folder's files and their contents, in name order.
    std::vector<std::pair<std::string, std::string>> Files() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path()));
        // A directory iterator gives its entries in no set order, so the listing is sorted to be
        // comparable with a literal.
        std::sort(files.begin(), files.end());
        return files;
    }
    // "%%4" between "<" and ">": each file says what it is to be named.
    void NamesFromContent() {
        // Lets a test choose each file's new name separately, which one template for the whole
        // batch could not do.
        tool.options.newName = "%%4";
        tool.options.opening4 = "<";
        tool.options.closing4 = ">";
    }
};

using Listing = std::vector<std::pair<std::string, std::string>>;

TEST_F(RenamerBatch, NumbersFollowListPositions) {
    tool.options.newName = "n%%3";
    // The missing file still holds the second place, so c.txt becomes n3.txt. Numbers follow the
    // list and not the files that are found.
    std::vector<std::string> selected{Make("a.txt", "A"), At("missing.txt"), Make("c.txt", "C")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"n1.txt", "A"}, {"n3.txt", "C"}}));
    // Renamed entries now hold their new paths, and the missing file's entry stays in place, so
    // the list keeps its length and order.
    EXPECT_EQ(selected, (std::vector<std::string>{At("n1.txt"), At("missing.txt"), At("n3.txt")}));
    EXPECT_EQ(events.lines, (std::vector<std::string>{At("a.txt") + "\t" + At("n1.txt"),
                                                      At("c.txt") + "\t" + At("n3.txt")}));
}

TEST_F(RenamerBatch, LaterFilesTakeSuffixesAfterTheEarlierRenames) {
    tool.options.newName = "a";
    // All three want a.txt. The first gets it, the second finds it taken and becomes "a [1].txt",
    // and the third finds both taken and becomes "a [2].txt".
    std::vector<std::string> selected{Make("one.txt", "1"), Make("two.txt", "2"),
                                      Make("three.txt", "3")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"a [1].txt", "2"}, {"a [2].txt", "3"}, {"a.txt", "1"}}));
}

TEST_F(RenamerBatch, SwapLosesNoFile) {
    NamesFromContent();
    // Each file asks for the other's name. The first step cannot have it, since b.txt has not
    // moved yet, so a complete swap is not possible without a suffix.
    std::vector<std::string> selected{Make("a.txt", "<b>"), Make("b.txt", "<a>")};
    const auto plan = Plan(selected);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].target, At("b [1].txt"));  // b.txt is still there
    EXPECT_EQ(plan[1].target, At("a.txt"));      // a.txt will have gone
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    // Both contents are still there under separate names, which shows that the first rename did
    // not write over the second file.
    EXPECT_EQ(Files(), (Listing{{"a.txt", "<a>"}, {"b [1].txt", "<b>"}}));
}

TEST_F(RenamerBatch, NameFreedEarlierIsFreeAndNameTakenEarlierIsTaken) {
    NamesFromContent();
    std::vector<std::string> selected{Make("q.txt", "<w>"), Make("z.txt", "<q>"),
                                      Make("y.txt", "<w>")};
    // No run follows, so the disk still shows q.txt and no w.txt. The plan has to remember its own
    // earlier steps: q.txt is free for the second file, and w.txt is taken for the third.
    const auto plan = Plan(selected);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].target, At("w.txt"));
    EXPECT_EQ(plan[1].target, At("q.txt"));
    EXPECT_EQ(plan[2].target, At("w [1].txt"));
}

TEST_F(RenamerBatch, PathListedTwiceIsRenamedOnce) {
    tool.options.newName = "b";
    const std::string a = Make("a.txt", "A");
    // A second step for the same path would look for a file that has already moved, so the plan
    // leaves the repeat out and the run works on one step.
    std::vector<std::string> selected{a, a};
    const auto plan = Plan(selected);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"b.txt", "A"}}));
}

TEST_F(RenamerBatch, PlanDryRunAndRunAgree) {
    NamesFromContent();
    tool.options.upperCase = true;
    // X.txt is already there. The contents lead in upper case to X, A, X, D and a bare question
    // mark: the first X gets " [1]", the second " [2]", A.txt is free once a.txt has moved, and
    // the question mark is cleaned away, leaving ".txt".
    Make("X.txt", "taken");
    std::vector<std::string> selected{Make("a.txt", "<x>"), Make("b.txt", "<a>"),
                                      Make("c.txt", "<x>"), Make("d.txt", "<d>"),
                                      Make("e.txt", "<?>")};
    const auto plan = Plan(selected);
    std::vector<std::string> planned;
    for (const auto& step : plan)
        planned.push_back(ActionLine(step));

    // The dry run works on a copy, so that the list can be compared afterwards and the real run
    // begins with the same entries.
    std::vector<std::string> dry = selected;
    EXPECT_EQ(Run(dry, true).outcome, BatchOutcome::Finished);
    EXPECT_EQ(events.lines, planned);
    EXPECT_EQ(dry, selected);
    // The five selected files and X.txt, all still there: a dry run gives its lines and touches
    // nothing.
    EXPECT_EQ(Files().size(), 6u);
    EXPECT_TRUE(fs::exists(At("a.txt")));

    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(events.lines, planned);
    // Comparing by index works because each of the five entries has a step of its own. With a
    // missing or repeated file the plan would be shorter than the list.
    for (std::size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(selected[i], plan[i].target);
    // Listed in byte order: the blank in "X [1].txt" sorts before the dot in "X.txt".
    EXPECT_EQ(Files(), (Listing{{".txt", "<?>"},
                                {"A.txt", "<a>"},
                                {"D.txt", "<d>"},
                                {"X [1].txt", "<x>"},
                                {"X [2].txt", "<x>"},
                                {"X.txt", "taken"}}));
}

// A folder holding many of the files is read once instead of asked about name by name: the
// plan must come out the same either way. Each scenario is planned alone (a few files) and
// again with twenty more files of the folder in the list, which keep their names.
TEST_F(RenamerBatch, FolderReadWholeGivesTheSamePlan) {
    NamesFromContent();
    struct Scenario {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        std::vector<std::string> listed;                         // the selected names
        // Sets up what a name and a content cannot express, a second hard link or a folder with a
        // file's name. It runs once the files have been made.
        std::function<void()> extra = nullptr;
    };
    const std::vector<Scenario> scenarios{
        {"swap", {{"a.txt", "<b>"}, {"b.txt", "<a>"}}, {"a.txt", "b.txt"}},
        {"chain",
         {{"q.txt", "<w>"}, {"z.txt", "<q>"}, {"y.txt", "<w>"}},
         {"q.txt", "z.txt", "y.txt"}},
        {"listed twice", {{"a.txt", "<c>"}}, {"a.txt", "a.txt"}},
        {"gone", {{"a.txt", "<c>"}}, {"a.txt", "gone.txt"}},
        {"hard link",
         {{"a.txt", "<b>"}},
         {"a.txt"},
         [this] { fs::create_hard_link(At("a.txt"), At("b.txt")); }},
        {"taken by a folder",
         {{"a.txt", "<d>"}},
         {"a.txt"},
         [this] { fs::create_directory(At("d.txt")); }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Holds the scenario's lines twice: first planned alone, then with the twenty extra files.
        std::vector<std::vector<std::string>> plans;
        for (const bool many : {false, true}) {
            // The folder is emptied for each pass, so the links, folders and extra files of one
            // pass do not count as taken names in the next.
            fs::remove_all(dir.path());
            fs::create_directories(dir.path());
            for (const auto& [name, content] : scenario.files)
                Make(name, content);
            if (scenario.extra)
                scenario.extra();
            std::vector<std::string> selected;
            for (const std::string& name : scenario.listed)
                selected.push_back(At(name));
            // The extra files come after the scenario's own, so they do not change the order in
            // which those are planned. Each one's content is its own name without the extension,
            // so its target equals its path.
            for (int i = 0; many && i < 20; ++i)
                selected.push_back(
                    Make("pad" + std::to_string(i) + ".txt", "<pad" + std::to_string(i) + ">"));
            std::vector<std::string> lines;
            for (const PlannedAction& step : Plan(selected)) {
                // The search covers the whole path. A scenario file with "pad" in its name would
                // be counted among the extra files and drop out of the comparison.
                if (step.item.path.find("pad") == std::string::npos)
                    lines.push_back(ActionLine(step));
                else
                    EXPECT_EQ(step.target, step.item.path);
            }
            plans.push_back(lines);
        }
        EXPECT_EQ(plans[0], plans[1]);
        // Two empty plans would also be equal, so this makes sure that there was something to
        // compare.
        EXPECT_FALSE(plans[0].empty());
    }
}

TEST_F(RenamerBatch, SecondRunWorksOnTheNewNames) {
    tool.options.newName = "%%1-x";
    std::vector<std::string> selected{Make("a.txt", "A")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    // The first run has put the new path into the list, so this one starts from a-x.txt and
    // appends once more.
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"a-x-x.txt", "A"}}));
}

TEST_F(RenamerBatch, ReadOnlyFileIsRenamed) {
    tool.options.newName = "b";
    std::vector<std::string> selected{Make("a.txt", "A")};
    ::chmod(selected[0].c_str(), 0444);
    // On POSIX systems a rename needs write permission on the folder, not on the file, so the mode
    // 0444 must not stand in the way.
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"b.txt", "A"}}));
}

TEST_F(RenamerBatch, CaseOnlyRename) {
    tool.options.upperCase = true;
    std::vector<std::string> selected{Make("abc.txt", "A")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{"ABC.txt", "A"}}));
    // The entry must take the new case too; with the old spelling the next run would not find the
    // file where case matters.
    EXPECT_EQ(selected, std::vector<std::string>{At("ABC.txt")});
}

TEST_F(RenamerBatch, UnchangedNameIsReportedAndLeftAsItIs) {
    // The options are untouched, and an empty template stands for the current name, so the target
    // equals the source. It is still planned and gets its output line.
    std::vector<std::string> selected{Make("a.txt", "A")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(events.lines, std::vector<std::string>{At("a.txt") + "\t" + At("a.txt")});
    EXPECT_EQ(Files(), (Listing{{"a.txt", "A"}}));
}

TEST_F(RenamerBatch, NameTakenAfterThePlanIsNotReplaced) {
    tool.options.newName = "b";
    const std::string a = Make("a.txt", "A");
    std::vector<std::string> selected{a};
    // The steps of a batch are called by hand here, first Prepare, then PlanActions, then
    // ProcessFile, so that something can happen between the plan and the rename.
    tool.Prepare();
    RunControl run;
    const auto plan = tool.PlanActions({{a, 0}}, run);
    ASSERT_EQ(plan.size(), 1u);
    ASSERT_EQ(plan[0].target, At("b.txt"));
    Make("b.txt", "someone else's");  // made by another program meanwhile

    std::vector<std::string> output, failures;
    // The context gets a pointer to the planned step, so the plan has to stay alive until
    // ProcessFile has returned.
    FileContext ctx(run, texts, false, output, failures, &plan[0]);
    tool.ProcessFile(a, ctx);
    // The planned target was free when it was chosen. The rename itself must refuse a name taken
    // since, and it takes no other name in its place.
    EXPECT_EQ(Files(), (Listing{{"a.txt", "A"}, {"b.txt", "someone else's"}}));
    EXPECT_EQ(failures, std::vector<std::string>{a});
    EXPECT_EQ(selected, std::vector<std::string>{a});
    EXPECT_TRUE(output.empty());
}

TEST_F(RenamerBatch, FileGoneAfterThePlanIsPassedOver) {
    tool.options.newName = "b";
    const std::string a = Make("a.txt", "A");
    std::vector<std::string> selected{a};
    tool.Prepare();
    RunControl run;
    const auto plan = tool.PlanActions({{a, 0}}, run);
    ASSERT_EQ(plan.size(), 1u);
    fs::remove(a);  // removed by another program meanwhile

    std::vector<std::string> output, failures;
    FileContext ctx(run, texts, false, output, failures, &plan[0]);
    tool.ProcessFile(a, ctx);
    // Unlike a taken name, a file that has gone is no failure: it gives neither a failure entry
    // nor an output line.
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(output.empty());
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(selected, std::vector<std::string>{a});
}

TEST_F(RenamerBatch, FailedRenamesKeepTheirEntriesAndAreCounted) {
    // A name past the file system's 255 bytes, and a name with nothing left of it.
    tool.options.newName = "%%1%%1";
    tool.options.changeExt = true;
    tool.options.oldExt = "x";
    // The 204 bytes of this name can be created, but doubling its first part gives 400 letters and
    // ".txt", which is too long. The error therefore comes from the rename and not from the setup.
    const std::string longName = Make(std::string(200, 'n') + ".txt", "long");
    const std::string empty = Make("?.x", "empty");
    const std::string fine = Make("ok.txt", "fine");
    std::vector<std::string> selected{longName, empty, fine};
    const BatchResult result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Finished);
    EXPECT_EQ(result.failures, (std::vector<std::string>{longName, empty}));
    // The file after the two failures is still renamed, and the failed entries keep paths that
    // lead to existing files.
    EXPECT_EQ(selected, (std::vector<std::string>{longName, empty, At("okok.txt")}));
    EXPECT_EQ(Files().size(), 3u);
    EXPECT_EQ(ReadBytes(longName), "long");
    EXPECT_EQ(ReadBytes(empty), "empty");
}

TEST_F(RenamerBatch, AnotherHardLinkOfTheFileIsATakenName) {
    // Two hard links are two entries of one file: the other name is taken like any other,
    // in the plan, the window's preview (NewNameFor) and the run alike.
    tool.options.newName = "b";
    const std::string a = Make("a.txt", "A");
    fs::create_hard_link(a, At("b.txt"));
    std::vector<std::string> selected{a};
    // The file's own name does not count as taken, but b.txt does although it is the same file on
    // disk. So the entry has to be compared by its path; comparing the file's identity would take
    // b.txt for the file itself.
    EXPECT_EQ(NewNameFor(tool.options, a, ""), At("b [1].txt"));
    const auto plan = Plan(selected);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].target, At("b [1].txt"));
    const BatchResult result = Run(selected);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(selected, std::vector<std::string>{At("b [1].txt")});
    EXPECT_EQ(Files(), (Listing{{"b [1].txt", "A"}, {"b.txt", "A"}}));
    // Its own name stays its own: the same template again changes nothing.
    tool.options.newName = "%%1";
    EXPECT_EQ(Plan(selected)[0].target, At("b [1].txt"));
}

// Both names of one file selected: each is renamed as an entry of its own, and the name
// the plan gave the first one is taken for the second.
TEST_F(RenamerBatch, BothHardLinksOfAFileAreRenamedApart) {
    tool.options.newName = "c";
    const std::string a = Make("a.txt", "A");
    fs::create_hard_link(a, At("b.txt"));
    // The first step gives c.txt to a.txt. For the second entry that name is taken, though both
    // lead to one file, and it becomes "c [1].txt".
    std::vector<std::string> selected{a, At("b.txt")};
    EXPECT_TRUE(Run(selected).failures.empty());
    EXPECT_EQ(Files(), (Listing{{"c [1].txt", "A"}, {"c.txt", "A"}}));
}

TEST_F(RenamerBatch, LinkIsRenamedAndItsTargetIsAnotherName) {
    tool.options.newName = "f";
    Make("f.txt", "F");
    // The link's target is relative and the rename stays in the folder, so it still leads to f.txt
    // under its new name.
    fs::create_symlink("f.txt", At("l.txt"));
    std::vector<std::string> selected{At("l.txt")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(selected, std::vector<std::string>{At("f [1].txt")});
    // The link itself has moved. Had the rename followed it, f.txt would be gone or changed, which
    // the line below checks as well.
    EXPECT_TRUE(fs::is_symlink(At("f [1].txt")));
    EXPECT_EQ(ReadBytes(At("f.txt")), "F");
}

TEST_F(RenamerBatch, NameOf255BytesIsRenamed) {
    tool.options.newName = "%%1";
    tool.options.convertFrom = "a";
    tool.options.convertTo = "b";
    // 251 letters and ".txt" make 255 bytes, the longest name the file system takes. The
    // conversion swaps letter for letter and keeps that length, so going by way of a longer
    // temporary name would fail here.
    std::vector<std::string> selected{Make(std::string(251, 'a') + ".txt", "A")};
    EXPECT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    EXPECT_EQ(Files(), (Listing{{std::string(251, 'b') + ".txt", "A"}}));
}

TEST_F(RenamerBatch, StartThatIsNotANumberRenamesNothing) {
    tool.options.startNumber = "";
    std::vector<std::string> selected{Make("a.txt", "A")};
    const BatchResult result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Error);
    // The batch ends the message with a full stop, which the error thrown by NumberList does not
    // have.
    EXPECT_EQ(result.message, "'' is not a valid integer value.");
    EXPECT_EQ(Files(), (Listing{{"a.txt", "A"}}));
}

TEST_F(RenamerBatch, EmptyListHasNothingToDo) {
    std::vector<std::string> selected;
    const BatchResult result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::NothingToDo);
    EXPECT_EQ(result.message, texts.noFiles);
}

TEST_F(RenamerBatch, StopWhilePlanningPlansNothing) {
    // Asks for a stop from the very first check, so planning is interrupted before it has finished
    // a single file.
    struct Stopped : RunControl {
        bool stopRequested() const override { return true; }
    } run;
    tool.Prepare();
    // An empty plan and not part of one, so a stopped batch has no steps that could be carried
    // out.
    EXPECT_TRUE(tool.PlanActions({{Make("a.txt"), 0}}, run).empty());
}

// ---- The options ----

// An undo takes back what the run did, last rename first, so a chain of renames (a took
// b's old name) unwinds without a suffix, and the selected list gets its old names back.
TEST_F(RenamerBatch, UndoTakesBackEveryRenameLastFirst) {
    NamesFromContent();
    // The order matters: b.txt moves to c.txt first, which frees its name for a.txt. The third
    // file keeps its name and shows that such an entry is not among the renames to undo.
    std::vector<std::string> selected{Make("b.txt", "<c>"), Make("a.txt", "<b>"),
                                      Make("same.txt", "<same>")};
    const std::vector<std::string> before = selected;
    const Listing files = Files();
    ASSERT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    ASSERT_EQ(Files(), (Listing{{"b.txt", "<b>"}, {"c.txt", "<c>"}, {"same.txt", "<same>"}}));
    // A copy, taken before the next run, because it serves as the list of renames to take back.
    const std::vector<PlannedAction> done = tool.Performed();
    ASSERT_EQ(done.size(), 2u);  // the unchanged name is no rename

    // With this list set, a run takes the renames back and does not apply the template, which is
    // still %%4.
    tool.options.undo = done;
    ASSERT_EQ(Run(selected, true).outcome, BatchOutcome::Finished);
    // The last rename goes back first: b.txt returns to a.txt, and b.txt is then free for c.txt.
    // In the other order c.txt would find its old name taken.
    EXPECT_EQ(events.lines, (std::vector<std::string>{At("b.txt") + "\t" + At("a.txt"),
                                                      At("c.txt") + "\t" + At("b.txt")}));
    EXPECT_EQ(Files(), (Listing{{"b.txt", "<b>"}, {"c.txt", "<c>"}, {"same.txt", "<same>"}}));

    const BatchResult result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Finished);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(selected, before);
}

TEST_F(RenamerBatch, UndoNeverReplacesAndNamesWhatCannotGoBack) {
    tool.options.newName = "n%%3";
    std::vector<std::string> selected{Make("a.txt", "A"), Make("b.txt", "B"), Make("c.txt", "C")};
    ASSERT_EQ(Run(selected).outcome, BatchOutcome::Finished);
    Make("a.txt", "made meanwhile");  // the old name is taken again
    fs::remove(At("n2.txt"));         // the renamed file is gone
    tool.options.undo = tool.Performed();
    const BatchResult result = Run(selected);
    EXPECT_EQ(result.outcome, BatchOutcome::Finished);
    // The undo starts with the last rename. n3.txt goes back to c.txt, n2.txt is gone and n1.txt
    // finds a.txt taken, so the failures come out in this order. A missing file counts as a
    // failure here, while a normal run passes it over.
    EXPECT_EQ(result.failures, (std::vector<std::string>{At("n2.txt"), At("n1.txt")}));
    EXPECT_EQ(Files(), (Listing{{"a.txt", "made meanwhile"}, {"c.txt", "C"}, {"n1.txt", "A"}}));
    // Only the entry that went back has its old path again; the other two keep the names from the
    // run.
    EXPECT_EQ(selected, (std::vector<std::string>{At("n1.txt"), At("n2.txt"), At("c.txt")}));
}

TEST(RenamerOptionsTest, TableMapsKeysMembersAndFlags) {
    using O = RenamerOptions;
    // Each row gives the settings key, the member and the command-line flag, with nullptr where
    // there is none: the start number and width sample are not stored, and the conversion texts
    // have no flag. The text holds the defaults in the order they are written. Despite its name,
    // the key FromBeginning belongs to fromEnd, so 1 there removes from the end.
    test::ExpectOptionTable<O>(O::Table(),
                               "[Renamer]\nNewName=\nOldExt=\nNewExt=\nConvertA=\nConvertB=\n"
                               "Zeroes=0\nChangeExt=0\nUpCase=0\nLowCase=0\nUpCaseFirst=0\n"
                               "FromBeginning=0\nStrNumber=1\nRmChars=0\n",
                               {
                                   {"NewName", &O::newName, "--template"},
                                   {"OldExt", &O::oldExt, "--old-ext"},
                                   {"NewExt", &O::newExt, "--new-ext"},
                                   {"ConvertA", &O::convertFrom, nullptr},
                                   {"ConvertB", &O::convertTo, nullptr},
                                   {"Zeroes", &O::zeroes, "--zeroes"},
                                   {"ChangeExt", &O::changeExt, "--change-ext"},
                                   {"UpCase", &O::upperCase, "--upper"},
                                   {"LowCase", &O::lowerCase, "--lower"},
                                   {"UpCaseFirst", &O::capitalize, "--capitalize"},
                                   {"FromBeginning", &O::fromEnd, "--from-end"},
                                   {"StrNumber", &O::lineNumber, "--line"},
                                   {"RmChars", &O::removeChars, "--remove-chars"},
                                   {nullptr, &O::startNumber, "--start"},
                                   {nullptr, &O::widthSample, "--width-sample"},
                               });
}

TEST(RenamerOptionsTest, AnyOtherItemIndexRemovesFromTheEnd) {
    TempDir dir;
    for (const auto& [stored, fromEnd] :
         std::vector<std::pair<const char*, bool>>{{"0", false}, {"1", true}, {"-1", true}}) {
        // A file of its own for each value, so nothing stored for one row can be read by the next.
        IniFile ini(dir / (std::string("i") + stored + ".ini"));
        ini.WriteString(kRenamerId, "FromBeginning", stored);
        Renamer tool;
        tool.LoadOptions(ini);
        // Only "0" means from the beginning. "-1" has to count as on just like "1", so the value
        // must not be compared with 1.
        EXPECT_EQ(tool.options.fromEnd, fromEnd) << stored;
    }
}

}  // namespace
}  // namespace qv
