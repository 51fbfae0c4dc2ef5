/*
 * Checks the path helpers on tables of plain strings, which need no files, and the file-system
 * helpers on real files in a TempDir. The moves are judged by the bytes found afterwards under
 * both names as well as by the result returned. Extension sets are tried under both code pages,
 * since ignoring letter case depends on the page in force.
 */
#include "core/FileOps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/CodePage.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The edges are a dot in a folder's name, which does not count, a name that begins with its only
// dot, and a final dot, which is an extension of its own.
TEST(FileOps, ExtensionIsTakenFromTheNameOnly) {
    const struct {
        const char* path;
        const char* ext;
    } rows[] = {
        {"/a/page.html", ".html"}, {"/a/page.html.bak", ".bak"}, {"/a/page", ""},
        {"/a.b/page", ""},         {"/a/.hidden", ".hidden"},    {"archive.tar.gz", ".gz"},
        {"/a/name.", "."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ExtractFileExt(r.path), r.ext) << r.path;
    EXPECT_EQ(ExtractFileName("/x/y/z.txt"), "z.txt");
    EXPECT_EQ(ExtractFilePath("/x/y/z.txt"), "/x/y/");
}

// Only the last extension goes, so "page.html.bak" keeps ".html"; a name without one gets the new
// one appended.
TEST(FileOps, ChangeFileExtReplacesOnlyTheNamesExtension) {
    const struct {
        const char* path;
        const char* changed;
    } rows[] = {
        {"/a/page.html", "/a/page.txt"}, {"/a/page.html.bak", "/a/page.html.txt"},
        {"/a/notes", "/a/notes.txt"},    {"/a.b/notes", "/a.b/notes.txt"},
        {"/a/name.", "/a/name.txt"},     {"page.TXT", "page.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChangeFileExt(r.path, ".txt"), r.changed) << r.path;
}

// "/m.mp3/x" has the extension in its folder's name only and so belongs to neither set.
TEST(FileOps, ExtensionSetsIgnoreLetterCase) {
    const struct {
        const char* path;
        bool html, mp3;
    } rows[] = {
        {"/w/INDEX.HTM", true, false}, {"/w/page.Shtml", true, false},
        {"/w/a.php3", true, false},    {"/w/page.html.bak", false, false},
        {"/w/page", false, false},     {"/m/Song.MP3", false, true},
        {"/m.mp3/x", false, false},    {"/w/x.cgi", true, false},
    };
    for (CodePage cp : {CodePage::Utf8, CodePage::Cp1252}) {
        CodePageScope scope(cp);
        for (const auto& r : rows) {
            EXPECT_EQ(InHtmlSet(r.path), r.html) << r.path;
            EXPECT_EQ(InMp3Set(r.path), r.mp3) << r.path;
        }
    }
}

TEST(FileOps, MoveNeverReplacesAnExistingFile) {
    TempDir dir;
    WriteBytes(dir / "a.txt", "A");
    WriteBytes(dir / "b.txt", "B");
    EXPECT_EQ(MoveNoReplace(dir / "a.txt", dir / "b.txt"), MoveResult::TargetExists);
    // Both files are read again, because a refused move must leave the source as well as the
    // target untouched.
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "A");
    EXPECT_EQ(ReadBytes(dir / "b.txt"), "B");
    // Names that differ only in case are two names here, so the move goes ahead; this needs a file
    // system that tells case apart.
    EXPECT_EQ(MoveNoReplace(dir / "a.txt", dir / "A.txt"), MoveResult::Moved);
    EXPECT_EQ(ReadBytes(dir / "A.txt"), "A");
    EXPECT_FALSE(FileExists(dir / "a.txt"));
    // A missing source is a failure, not a taken target.
    EXPECT_EQ(MoveNoReplace(dir / "gone.txt", dir / "c.txt"), MoveResult::Failed);
}

TEST(FileOps, SameFileIsDecidedByIdentity) {
    TempDir dir;
    WriteBytes(dir / "a.txt", "1");
    WriteBytes(dir / "A.txt", "2");
    ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    EXPECT_FALSE(SameFile(dir / "a.txt", dir / "A.txt"));
    EXPECT_TRUE(SameFile(dir / "a.txt", dir / "hard.txt"));
    // The extra "." makes the two paths unequal as text, so the answer has to come from device and
    // inode.
    EXPECT_TRUE(SameFile(dir / "a.txt", dir.path() / "." / "a.txt"));
    // A path that cannot be looked up is the same as no other path.
    EXPECT_FALSE(SameFile(dir / "a.txt", dir / "missing.txt"));
}

TEST(FileOps, ReadOnlyMeansTheOwnersWriteBit) {
    TempDir dir;
    const auto f = dir / "f";
    WriteBytes(f, "12345");
    EXPECT_FALSE(IsReadOnly(f));
    // Only the mode bits are looked at, so the test holds for root too, who could write to the
    // file anyway.
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(f));
    EXPECT_TRUE(ClearReadOnly(f));
    EXPECT_FALSE(IsReadOnly(f));
    EXPECT_EQ(FileSizeOf(f), 5);
    EXPECT_EQ(FileSizeOf(dir / "missing"), -1);
    EXPECT_TRUE(FileChangeTime(f).has_value());
    EXPECT_TRUE(FileExists(f));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(DirectoryExists(dir.path()));
}

}  // namespace
}  // namespace qv
