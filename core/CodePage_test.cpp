/*
 * Checks case rules, search, comparison and conversion of text under Windows-1252 and under UTF-8.
 * The functions tested work by the code page in force, so a CodePageScope stands before the calls
 * it is meant for, and loops over rows or pages open a new one each time round. Two tests hold one
 * function against another instead of against fixed answers: FindText against SameTextAt tried
 * place by place, and CompareKey against CompareText.
 */
#include "core/CodePage.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each row is tried both ways, lower to upper and back, so only letters whose two forms lead to
// each other fit here; characters without case have their own test below.
struct CaseRow {
    CodePage cp;
    std::string lower, upper;
};

TEST(CodePage, UpperAndLowerCaseFollowTheCodePage) {
    // The literals with a stray byte are split because a hex escape takes in every hex digit that
    // follows: "\xFFb" would be read as one number too large for a char.
    const CaseRow rows[] = {
        {CodePage::Cp1252, "abc xyz", "ABC XYZ"},
        {CodePage::Cp1252, "\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // š œ ž ÿ
        {CodePage::Cp1252, "\xE0\xE9\xFE", "\xC0\xC9\xDE"},          // à é þ
        {CodePage::Utf8, "élan vital", "ÉLAN VITAL"},
        {CodePage::Utf8, "привет", "ПРИВЕТ"},
        {CodePage::Utf8,
         "a\xFF"
         "b",
         "A\xFF"
         "B"},  // a stray byte stays as it is
    };
    for (const auto& r : rows) {
        CodePageScope scope(r.cp);
        EXPECT_EQ(UpperCase(r.lower), r.upper) << r.lower;
        EXPECT_EQ(LowerCase(r.upper), r.lower) << r.upper;
    }
}

// ß and ÿ (0xDF, 0xFF) and × and ÷ (0xD7, 0xF7) lie 0x20 apart, just as É and é do, so a rule that
// only adds or takes away 0x20 would wrongly pair them. The capital of µ is a Greek letter that
// Windows-1252 does not hold.
TEST(CodePage, CharactersWithoutCaseStayInCp1252) {
    CodePageScope scope(CodePage::Cp1252);
    for (const char* c : {"\xDF", "\xB5", "\xD7", "\xF7", "1", "-"}) {  // ß µ × ÷
        EXPECT_EQ(UpperCase(c), c);
        EXPECT_EQ(LowerCase(c), c);
        // The cast through unsigned char makes the message show 223 for ß; a signed char would
        // show -33.
        EXPECT_FALSE(HasCaseAt(c, 0)) << static_cast<int>(static_cast<unsigned char>(c[0]));
    }
    EXPECT_TRUE(HasCaseAt("x\x8A", 1));
}

// pos counts bytes, not characters, and same is the answer expected for needle at exactly that
// place.
struct MatchRow {
    CodePage cp;
    std::string text;
    std::size_t pos;
    std::string needle;
    bool same;
};

TEST(CodePage, SameTextAtIgnoresCaseByCharacter) {
    // The dotless i is two bytes in UTF-8 (C4 B1), and its needle "I\xC4" has two bytes as well,
    // so the byte count alone cannot turn it down. In the last row 0xC3 has no continuation byte
    // after it: it stands as a stray byte, and the letter behind it still matches without regard
    // to case.
    const MatchRow rows[] = {
        {CodePage::Cp1252, "<BODY bgcolor>", 0, "<body", true},
        {CodePage::Cp1252, "x\x8A", 1, "\x9A", true},
        {CodePage::Cp1252, "\xDF", 0, "s", false},
        {CodePage::Cp1252, "abc", 2, "cd", false},  // runs past the end
        {CodePage::Utf8, "Été", 0, "éTÉ", true},
        {CodePage::Utf8, "KIRA", 0, "kira", true},
        {CodePage::Utf8, "ı", 0, "I\xC4", false},  // dotless i and I differ in length
        {CodePage::Utf8, "a\xFF", 1, "\xFF", true},
        {CodePage::Utf8, "\xC3\xA9", 0, "\xC3", false},  // half a character is no match
        {CodePage::Utf8,
         "\xC3"
         "A",
         0,
         "\xC3"
         "a",
         true},
    };
    for (const auto& r : rows) {
        CodePageScope scope(r.cp);
        EXPECT_EQ(SameTextAt(r.text, r.pos, r.needle), r.same) << r.text << " / " << r.needle;
    }
}

TEST(CodePage, FindTextFindsTheFirstMatchFromAPosition) {
    for (CodePage cp : {CodePage::Cp1252, CodePage::Utf8}) {
        CodePageScope scope(cp);
        EXPECT_EQ(FindText("xx<A HREF=1><a href=2>", "<a href"), 2u);
        // The start at 3 lies just past the first match at 2; that tag is ten bytes long, so the
        // next one begins at 12.
        EXPECT_EQ(FindText("xx<A HREF=1><a href=2>", "<a href", 3), 12u);
        EXPECT_EQ(FindText("abc", "ABCD"), std::string_view::npos);
        // The result counts from the start of the text, not from the start position: 3, not 1.
        EXPECT_EQ(FindText("a.b.c", ".", 2), 3u);
        EXPECT_TRUE(ContainsText("Report.HTML", "html"));
    }
    CodePageScope scope(CodePage::Utf8);
    // ï takes two bytes, so "naïve" and the space fill offsets 0 to 6 and the second word is at 7.
    // Starting at 1 rules out the match at 0.
    EXPECT_EQ(FindText("naïve NAÏVE", "NAÏVE", 1), 7u);
}

TEST(CodePage, FindTextInLongTextsFindsWhatAPlaceByPlaceSearchFinds) {
    // Matches at every distance from the start and from each other, among look-alikes that
    // share the first or the last byte, tried from every start.
    std::string text;
    // Runs of 0 to 16 '<' shift the distance between candidates. The whole "<title>" appears only
    // in every third round; the other rounds give just pieces of it.
    for (int i = 0; i < 40; ++i) {
        text += std::string(static_cast<std::size_t>(i % 17), '<');
        text += i % 3 == 0 ? "<TiTlE>" : i % 3 == 1 ? "<tit>" : "t\xC3\xA9>";
        text += "<title";
    }
    for (CodePage cp : {CodePage::Cp1252, CodePage::Utf8}) {
        CodePageScope scope(cp);
        for (const std::string_view needle : {"<title>", "<t", "e>", "le", "<TITLE"}) {
            for (std::size_t from = 0; from < text.size(); ++from) {
                std::size_t want = std::string_view::npos;
                // The plain search that sets the expected answer: the first place from the start
                // on where SameTextAt agrees, or npos. Adding the needle's size on the left avoids
                // a subtraction that would wrap around if the needle were longer than the text.
                for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
                    if (SameTextAt(text, i, needle)) {
                        want = i;
                        break;
                    }
                }
                // An assertion that ends the test at the first difference, as one fault could
                // otherwise be reported for nearly every start.
                ASSERT_EQ(FindText(text, needle, from), want) << needle << " from " << from;
            }
        }
    }
}

TEST(CodePage, CompareTextSortsIgnoringCase) {
    for (CodePage cp : {CodePage::Cp1252, CodePage::Utf8}) {
        CodePageScope scope(cp);
        // By bytes alone 'B' (0x42) would come before 'a' (0x61); the order holds only with case
        // ignored.
        EXPECT_LT(CompareText("apple", "Banana"), 0);
        EXPECT_GT(CompareText("b", "A"), 0);
        EXPECT_EQ(CompareText("MiXeD", "mixed"), 0);
        EXPECT_LT(CompareText("abc", "abcd"), 0);
    }
    CodePageScope scope(CodePage::Utf8);
    EXPECT_EQ(CompareText("ÉLAN", "élan"), 0);
}

TEST(CodePage, CompareKeysSortAsCompareTextDoes) {
    // The same bytes are read under both pages: "\xC9LAN" begins with É in Windows-1252 but with a
    // stray byte in UTF-8. "_" (0x5F) lies between the capitals and the small letters, so the key
    // and CompareText agree on it only when both fold case in the same direction.
    const char* const texts[] = {"",
                                 "a",
                                 "A",
                                 "ab",
                                 "aB",
                                 "b",
                                 "Z",
                                 "_",
                                 "\xC9LAN",
                                 "\xE9lan",
                                 "\x8A",
                                 "\x9A",
                                 "\xFF",
                                 "\x9F",
                                 "\xC3\x89LAN",
                                 "\xC3\xA9lan",
                                 "\xFF\xFE",
                                 "z\x80",
                                 "\xE2\x82\xAC",
                                 "\xF0\x9F\x98\x80"};
    for (CodePage cp : {CodePage::Cp1252, CodePage::Utf8}) {
        CodePageScope scope(cp);
        for (const char* a : texts) {
            for (const char* b : texts) {
                SCOPED_TRACE(std::string(a) + " | " + b + " in " + CodePageName(cp));
                const int byText = CompareText(a, b);
                // Only the signs must agree, not the sizes of the two results. Each pair is met in
                // both orders, and each text is also compared with itself.
                const int byKey = CompareKey(a).compare(CompareKey(b));
                EXPECT_EQ(byText < 0, byKey < 0);
                EXPECT_EQ(byText == 0, byKey == 0);
            }
        }
    }
}

TEST(CodePage, ConversionsKeepWhatTheTargetCanHold) {
    {
        CodePageScope scope(CodePage::Cp1252);
        EXPECT_EQ(ToUtf8("\x80 \xE9 \x8A"), "€ é Š");
        EXPECT_EQ(FromUtf8("€ é Š 漢"), "\x80 \xE9 \x8A ?");
        // The euro sign is 0x80 in Windows-1252 but has no place in Latin-1, so it becomes "?".
        EXPECT_EQ(ToLatin1("\xE9\x80"), "\xE9?");
        EXPECT_EQ(FromLatin1("\xE9"), "\xE9");
        EXPECT_EQ(ToUtf16("\x80"), u"\u20AC");
        EXPECT_EQ(CharFromCodePoint(0x2014), "\x97");
        EXPECT_EQ(CharFromCodePoint(0x4E00), "?");
        // This includes bytes such as 0x81 to which Windows-1252 assigns no character.
        for (int b = 1; b < 256; ++b) {  // every byte survives the way through UTF-8
            const std::string s(1, static_cast<char>(b));
            EXPECT_EQ(FromUtf8(ToUtf8(s)), s) << b;
        }
    }
    CodePageScope scope(CodePage::Utf8);
    EXPECT_EQ(ToLatin1("é€"), "\xE9?");
    EXPECT_EQ(FromLatin1("caf\xE9"), "café");
    EXPECT_TRUE(FitsLatin1("café"));
    EXPECT_FALSE(FitsLatin1("€"));
    // U+1F600 lies above 0xFFFF and takes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits give D83D and lower ten DE00.
    EXPECT_EQ(ToUtf16("a😀"), std::u16string(u"a\xD83D\xDE00"));
    EXPECT_EQ(FromUtf16(u"a\xD83D\xDE00"), "a😀");
    // Half a surrogate pair stands for no character, so it becomes "?".
    EXPECT_EQ(FromUtf16(std::u16string(1, u'\xD800')), "?");
    // EF BF BD is U+FFFD, the replacement character. ToUtf8 mends a stray byte even when the page
    // is UTF-8 already, while FromCodePage below leaves it alone.
    EXPECT_EQ(ToUtf8("ok\xFF"), "ok\xEF\xBF\xBD");  // Qt and JSON get valid UTF-8
    EXPECT_EQ(CharFromCodePoint(0x2014), "—");
}

// Text of another code page comes over whole: what the source cannot decode, or the target
// lacks, stays as the bytes it was.
TEST(CodePage, TextFromTheOtherCodePageLosesNothing) {
    {
        CodePageScope scope(CodePage::Utf8);
        // 0x80 is the euro sign; 0x81 has no character in Windows-1252 and comes over as U+0081,
        // which is C2 81 in UTF-8.
        EXPECT_EQ(FromCodePage("caf\xE9 \x80 \x81", CodePage::Cp1252), "café € \xC2\x81");
        EXPECT_EQ(FromCodePage("caf\xE9", CodePage::Utf8), "caf\xE9");
    }
    CodePageScope scope(CodePage::Cp1252);
    // 漢 keeps its three UTF-8 bytes, where FromUtf8 gives "?". 0xFF and the final 0xC3, which
    // lacks its second byte, are not valid UTF-8 and stay too.
    EXPECT_EQ(FromCodePage("café — 漢 \xFF\xC3", CodePage::Utf8), "caf\xE9 \x97 漢 \xFF\xC3");
    for (int b = 1; b < 256; ++b) {  // every byte of Windows-1252 comes back from UTF-8
        const std::string s(1, static_cast<char>(b));
        CodePageScope utf8(CodePage::Utf8);
        const std::string there = FromCodePage(s, CodePage::Cp1252);
        // Opened on top of the UTF-8 scope, so the way back has Windows-1252 as its target; the
        // way there needed UTF-8 in force.
        CodePageScope cp1252(CodePage::Cp1252);
        EXPECT_EQ(FromCodePage(there, CodePage::Utf8), s) << b;
    }
}

TEST(CodePage, ChoiceOrderIsOverrideThenSettingThenLocale) {
    CodePageScope keep(CurrentCodePage());
    // The second argument is the override and wins over the setting; when it is empty the setting
    // counts, and a setting that names no known page leaves the choice to the locale.
    EXPECT_EQ(ChooseCodePage("cp1252", "utf-8"), CodePage::Utf8);
    EXPECT_EQ(ChooseCodePage("CP1252", ""), CodePage::Cp1252);
    EXPECT_EQ(ChooseCodePage("nonsense", ""), CodePageFromLocale());
    EXPECT_FALSE(ParseCodePage("latin1").has_value());
}

}  // namespace
}  // namespace qv
