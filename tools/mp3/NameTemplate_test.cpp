// Name templates against names, and the capitalisation with its exceptions.
#include "tools/mp3/NameTemplate.h"

#include <gtest/gtest.h>

#include "core/CodePage.h"

namespace qv {
namespace {

// Preset in all outputs, so that a field left alone can be told from one overwritten with an empty
// string.
constexpr const char* kUntouched = "<untouched>";

// One row of the matching table. The entry at index i of expected belongs to code "%" followed by
// i + 1.
struct MatchCase {
    const char* name;
    const char* templ;
    const char* fileName;
    // artist, title, album, year, track, comment
    std::array<const char*, 6> expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name for a failing
// parameter. It must therefore stay in the namespace of MatchCase.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class NameTemplateMatch : public ::testing::TestWithParam<MatchCase> {};

// Calls the overload with six strings, which itself goes through the one returning NameFields, so
// each row exercises both. The failure message adds 1 to the index to show the code's digit.
TEST_P(NameTemplateMatch, FillsFields) {
    const MatchCase& c = GetParam();
    std::array<std::string, 6> f;
    f.fill(kUntouched);
    MatchNameTemplate(c.fileName, c.templ, f[0], f[1], f[2], f[3], f[4], f[5]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f[i], c.expected[i]) << "field %" << i + 1;
}

// A short alias that keeps the rows below readable.
const char* const U = kUntouched;

// The lambda turns the case names into test names, so they must be unique and free of spaces and
// punctuation. In "%7 %% %1" the six characters before the code remove "ab cd " from the name and
// leave "ef". The last row sets no code page itself and needs one in force that reads C3 A9 as one
// character; read as single bytes, the two dropped characters would leave the second "é" in the
// title.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTemplateMatch,
    ::testing::Values(
        MatchCase{"ArtistDashTitle",
                  "%1 - %2",
                  "Some Artist - Some Song",
                  {"Some Artist", "Some Song", U, U, U, U}},
        MatchCase{"TrackDotTitle", "%5. %2", "07. Intro", {U, "Intro", U, U, "07", U}},
        MatchCase{"LeadingTextDropped", "(%4) %3", "(1999) Best", {U, U, "Best", "1999", U, U}},
        MatchCase{"TrailingTextDropped", "%2 [live]", "Song [live]", {U, "Song", U, U, U, U}},
        MatchCase{
            "LastCodeTakesTheRest", "%1 - %2 - %3", "A - B - C - D", {"A", "B", "C - D", U, U, U}},
        MatchCase{"EmptyFirstField", "%1-%2", "-x", {"", "x", U, U, U, U}},
        MatchCase{"EmptyNameFillsNothing", "%1-%2", "", {U, U, U, U, U, U}},
        MatchCase{"LoneCodeTakesAnEmptyName", "%6", "", {U, U, U, U, U, ""}},
        MatchCase{"AdjacentCodesShareOneSeparator",
                  "%1%2 - %3",
                  "Band - Title",
                  {"Band", "Title", U, U, U, U}},
        MatchCase{"StopsAtAMissingSeparator", "%1 - %2 - %3", "A - B", {"A", U, U, U, U, U}},
        MatchCase{"SeparatorNotInTheName", "%1 _ %2", "A - B", {U, U, U, U, U, U}},
        MatchCase{"NoCodes", "no codes", "some name", {U, U, U, U, U, U}},
        MatchCase{"UnknownCodesAreLeadingText", "%7 %% %1", "ab cd ef", {"ef", U, U, U, U, U}},
        MatchCase{"RepeatedCodeKeepsTheLast", "%1 - %1", "A - B", {"B", U, U, U, U, U}},
        MatchCase{"LeadingTextCountsCharacters",
                  "xx%2",
                  "\xC3\xA9\xC3\xA9Title",
                  {U, "Title", U, U, U, U}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(NameTemplate, CodesAnywhereInTheTemplate) {
    // Covers codes after plain text, side by side and behind a stray '%': "%%5" still yields the
    // track, while "%7" belongs to no field.
    const std::bitset<kFieldCount> used = TemplateFields("x%2y%6%%5%7");
    std::bitset<kFieldCount> expected;
    for (const FieldId id : {FieldId::Title, FieldId::Track, FieldId::Comment})
        expected[static_cast<std::size_t>(id)] = true;
    // Comparing the whole sets also catches a field reported by mistake.
    EXPECT_EQ(used, expected);
}

TEST(Capitalize, Words) {
    // The accented cases need UTF-8, where C3 A9 is one letter whose capital is C3 89.
    CodePageScope scope(CodePage::Utf8);
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"ABC", "Abc"},
        {"hello  world", "Hello  World"},
        {"the o'neil band", "The O'neil Band"},
        {"ac/dc", "Ac/Dc"},
        {"2pac", "2Pac"},
        {"rock'n'roll 2nd-hand", "Rock'n'roll 2Nd-Hand"},
        {" lead", " Lead"},
        {"\xC3\xA9lan vital", "\xC3\x89lan Vital"},
        {"\xC3\x89LAN-\xC3\xA9t\xC3\xA9", "\xC3\x89lan-\xC3\x89t\xC3\xA9"},
    };
    // The input is printed on failure, since the rows have no names. The double space shows that a
    // caseless character after another still lets the next letter start a word.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CapitalizeWords(in), out) << in;
}

TEST(Capitalize, Cp1252Letters) {
    // Here the same letters are single bytes, E9 and its capital C9, so case mapping must follow
    // the code page in force.
    CodePageScope scope(CodePage::Cp1252);
    EXPECT_EQ(CapitalizeWords("\xE9lan \xC9T\xC9"), "\xC9lan \xC9t\xE9");
}

TEST(Capitalize, Exceptions) {
    struct Case {
        TagField field;
        const char* in;
        const char* out;
    };
    // Several inputs appear under two fields to show that the exceptions depend on the field:
    // "sos" is raised for a title but not for an artist. "r.e.m." needs no table entry, because
    // each dot already starts a new word, whereas "rem" does.
    const Case cases[] = {
        {TagField::Artist, "abba", "ABBA"},
        {TagField::Artist, "abba gold", "Abba Gold"},
        {TagField::Title, "sos", "SOS"},
        {TagField::Artist, "sos", "Sos"},
        {TagField::Album, "SOS", "SOS"},
        {TagField::Artist, "ac/dc", "AC/DC"},
        {TagField::Artist, "ac\\dc", "AC\\DC"},
        {TagField::Artist, "acdc", "ACDC"},
        {TagField::Artist, "r.e.m.", "R.E.M."},
        {TagField::Artist, "rem", "REM"},
        {TagField::Artist, "dj shadow", "DJ Shadow"},
        {TagField::Title, "dj shadow", "Dj Shadow"},
        {TagField::Artist, "him", "HIM"},
        {TagField::Title, "him", "Him"},
    };
    // Goes through CapitalizeField, so the inputs can be lower case and the spelling that the
    // exceptions expect is tested along with them.
    for (const Case& c : cases)
        EXPECT_EQ(CapitalizeField(c.field, c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qv
