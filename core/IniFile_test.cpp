/*
 * Exercises the profile reader and writer on real files in a temporary folder, then the
 * language-file loading built on them. The tests write known bytes and open an IniFile on them, or
 * start without a file. Written results are checked as bytes on disk or through a second IniFile
 * on the same path, so that they come from the file and not from memory. The language test also
 * switches the code page in use and puts it back at the end.
 */
#include "core/IniFile.h"

#include "core/CodePage.h"
#include "core/LanguageTexts.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The lines vary in blanks, quotes and letter case. "subdir" repeats "SubDir" with another value,
// and one line is neither a section nor an entry. The tests rely on these exact spellings and on
// the order.
const char* kSample =
    "; settings of the workbench\n"
    "[Main]\n"
    "SubDir=0\n"
    "lang = Russian \n"
    "Title=  two  inner  blanks  \n"
    "quoted=\"Processing \"\n"
    "number=12x\n"
    "neg=-5\n"
    "big=2\n"
    "something odd without equals\n"
    "subdir=1\n"
    "[Exts]\n"
    "htm=1\n"
    "MP3=0\n"
    "txt=1\n";

TEST(IniFile, ReadsWithProfileSemantics) {
    TempDir dir;
    WriteBytes(dir / "a.ini", kSample);
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.ReadString("MAIN", "LANG", "English"), "Russian");
    EXPECT_EQ(ini.ReadString("main", "title", ""), "two  inner  blanks");
    EXPECT_EQ(ini.ReadString("main", "quoted", ""), "Processing ");
    EXPECT_EQ(ini.ReadString("main", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("nosuch", "lang", "dflt"), "dflt");
    EXPECT_FALSE(ini.ReadBool("main", "SubDir", true)) << "the first of two equal keys wins";
    // "number" holds "12x", where text follows the digits, so its default 7 comes back just as for
    // a missing key.
    struct {
        const char* key;
        int def, expected;
    } ints[] = {{"number", 7, 7}, {"neg", 0, -5}, {"big", 0, 2}, {"missing", 9, 9}};
    for (const auto& r : ints)
        EXPECT_EQ(ini.ReadInteger("main", r.key, r.def), r.expected);
    EXPECT_TRUE(ini.ReadBool("main", "big", false));
    EXPECT_TRUE(ini.ReadBool("main", "number", true));
    EXPECT_EQ(ini.ReadSection("exts"), (std::vector<std::string>{"htm", "MP3", "txt"}));
    // [Main] has eight entries, but "subdir" repeats "SubDir", which leaves seven names.
    EXPECT_EQ(ini.ReadSection("main").size(), 7u);
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite) {
    TempDir dir;
    const auto path = dir / "sub" / "new.ini";
    IniFile ini(path);
    EXPECT_TRUE(ini.ReadSection("main").empty());
    EXPECT_TRUE(ini.ReadBool("main", "SubDir", true));
    // Neither the file nor its folder "sub" exists yet, so this write has to make both.
    ASSERT_TRUE(ini.WriteBool("main", "SubDir", false));
    ASSERT_TRUE(ini.WriteInteger("main", "Width1", 120));
    EXPECT_EQ(ReadBytes(path), "[main]\nSubDir=0\nWidth1=120\n");
    EXPECT_EQ(IniFile(path).ReadInteger("MAIN", "width1", 0), 120);
}

TEST(IniFile, WritesKeepOtherLinesAndTheFileOrder) {
    TempDir dir;
    const auto path = dir / "a.ini";
    WriteBytes(path, kSample);
    IniFile ini(path);
    // The line "lang = Russian " becomes "lang=English": the key keeps the file's spelling, and
    // the blanks around '=' go.
    ASSERT_TRUE(ini.WriteString("MAIN", "LANG", "English"));  // replaced where it stands
    ASSERT_TRUE(ini.WriteString("Exts", "gz", "1"));          // appended to its section
    ASSERT_TRUE(ini.WriteString("Renamer", "Template", "%%1"));
    const std::string text = ReadBytes(path);
    EXPECT_NE(text.find("; settings of the workbench\n[Main]\n"), std::string::npos);
    EXPECT_NE(text.find("lang=English\n"), std::string::npos);
    EXPECT_NE(text.find("something odd without equals\n"), std::string::npos);
    EXPECT_NE(text.find("txt=1\ngz=1\n[Renamer]\nTemplate=%%1\n"), std::string::npos);
    EXPECT_EQ(IniFile(path).ReadSection("exts"),
              (std::vector<std::string>{"htm", "MP3", "txt", "gz"}));
}

TEST(IniFile, EraseSectionRemovesItsKeysAndNothingElse) {
    TempDir dir;
    const auto path = dir / "a.ini";
    WriteBytes(path, kSample);
    IniFile ini(path);
    ASSERT_TRUE(ini.EraseSection("EXTS"));
    EXPECT_FALSE(ini.SectionExists("exts"));
    // The erased section is gone from memory too, so this opens a new one at the end with "zip" as
    // its only key.
    ASSERT_TRUE(ini.WriteBool("Exts", "zip", true));
    IniFile again(path);
    EXPECT_EQ(again.ReadSection("Exts"), std::vector<std::string>{"zip"});
    EXPECT_EQ(again.ReadString("main", "lang", ""), "Russian");
}

TEST(IniFile, DeferredUpdatesAreStoredAtFlush) {
    TempDir dir;
    const auto path = dir / "a.ini";
    IniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString("s", "a", "1");
    ini.WriteString("s", "b", "2");
    // The depth is still 1, so both writes are held in memory; Flush brings it to 0 and stores
    // them together.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(ini.Flush());
    EXPECT_EQ(ReadBytes(path), "[s]\na=1\nb=2\n");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Language files are UTF-8 unless they say otherwise; their texts come in the code page
// the program works in, so the Russian file is not shown as Windows-1252 mojibake.
TEST(LanguageFile, TextsComeInTheCodePageInUse) {
    TempDir dir;
    WriteBytes(dir / "utf8.ini", "[main]\nstop=Caf\xC3\xA9 \xD0\xA1\xD1\x82\n");
    WriteBytes(dir / "cp1252.ini", "[Language]\nCharset=windows-1252\n[main]\nstop=Caf\xE9 \x80\n");
    // Each file is read under both code pages. The é is C3 A9 in UTF-8 and E9 in Windows-1252; the
    // euro sign is E2 82 AC and 80.
    const struct {
        const char* file;
        CodePage cp;
        std::string stop;
    } rows[] = {
        {"utf8.ini", CodePage::Utf8, "Caf\xC3\xA9 \xD0\xA1\xD1\x82"},
        {"utf8.ini", CodePage::Cp1252, "Caf\xE9 ??"},  // Cyrillic has no Windows-1252 letters
        {"cp1252.ini", CodePage::Utf8, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"cp1252.ini", CodePage::Cp1252, "Caf\xE9 \x80"},
    };
    const CodePage before = CurrentCodePage();
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + CodePageName(r.cp));
        // Has to come before ReadLanguageFile, which converts the values while it loads the file.
        SetCodePage(r.cp);
        EXPECT_EQ(ReadLanguageFile(dir / r.file).ReadString("main", "stop", ""), r.stop);
        EXPECT_EQ(LanguageTexts::Load(ReadLanguageFile(dir / r.file)).stop, r.stop);
    }
    SetCodePage(before);
}

}  // namespace
}  // namespace qv
