/*
 * Tests the folder search from its rules up to whole walks: tables of rows drive the nesting and
 * extension rules, and a fixture builds a small real tree for the rest. SearchFiles edits the
 * folder list it is given, so several tests check the entries and marks left behind as well as the
 * paths returned. Whole results are sorted before they are compared, since they come in the order
 * the file system lists them.
 */
#include "core/Search.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteBytes;

std::vector<bool> Checks(const std::vector<CheckedEntry>& v) {
    std::vector<bool> out;
    for (const auto& e : v)
        out.push_back(e.checked);
    return out;
}

TEST(Search, NestedEntriesAreDecidedByPathPrefix) {
    // The final "/" is what keeps "/ab/" from counting as inside "/a/". For two equal entries, i =
    // 0 finds entry 1 still checked and unchecks entry 0; at i = 1 entry 0 no longer counts, so
    // one of the pair stays checked.
    const struct {
        std::vector<CheckedEntry> in;
        std::vector<bool> out;
    } rows[] = {
        {{{"/a/"}, {"/a/b/"}}, {true, false}},
        {{{"/a/b/"}, {"/a/"}}, {false, true}},
        {{{"/ab/"}, {"/a/"}}, {true, true}},
        {{{"/Data/"}, {"/data/"}}, {true, true}},      // two folders on Linux
        {{{"/x/a/b/"}, {"/a/b/"}}, {true, true}},      // contained as text, not inside
        {{{"/d/"}, {"/d/"}}, {false, true}},           // equal: the earlier goes
        {{{"/a/", false}, {"/a/b/"}}, {false, true}},  // an unchecked entry unchecks nothing
    };
    for (const auto& r : rows) {
        auto v = r.in;
        UncheckNestedEntries(v);
        EXPECT_EQ(Checks(v), r.out) << r.in[0].text << " " << r.in[1].text;
    }
}

TEST(Search, ExtensionsMatchTheLastDotIgnoringCase) {
    // Only what follows the last dot is compared, so "archive.tar.gz" has the extension "gz" and
    // an entry "tar.gz" cannot match it. README has no dot and is matched by a checked "*" alone.
    const struct {
        std::vector<CheckedEntry> entries;
        const char* name;
        bool match;
    } rows[] = {
        {{{"HTM"}}, "page.htm", true},
        {{{"HTM"}}, "PAGE.Htm", true},
        {{{"gz"}}, "archive.tar.gz", true},
        {{{"tar.gz"}}, "archive.tar.gz", false},
        {{{"txt"}, {"htm"}}, "README", false},
        {{{"txt"}, {"*"}}, "README", true},
        {{{"*", false}, {"txt"}}, "README", false},
        {{{"htm", false}}, "page.htm", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(MatchesExtensions(r.name, CollectExtensions(r.entries)), r.match) << r.name;
    }
    // "htm" is already collected when "*" is met and must be dropped: MatchesExtensions looks for
    // "*" only at the front of the list.
    const std::vector<CheckedEntry> both{{"htm"}, {"*"}, {"txt"}};
    EXPECT_EQ(CollectExtensions(both), std::vector<std::string>{"*"});
}

class SearchTree : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"a/page.htm", "a/.hidden.htm", "a/notes.txt", "a/b/inner.htm",
                              "a/.secret/skip.htm", "c/other.HTM", "c/README"}) {
            std::filesystem::create_directories((dir / f).parent_path());
            WriteBytes(dir / f, "x");
        }
        // If the walk entered this link, c/other.HTM would be found a second time as
        // a/link-to-c/other.HTM.
        std::filesystem::create_directory_symlink(dir / "c", dir / "a" / "link-to-c");
    }
    // A trailing "/" in rel is kept, and D("") gives the temporary folder itself with a final "/",
    // as folder entries need.
    std::string D(const char* rel) { return (dir / rel).string(); }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    TempDir dir;
    RunControl run;
};

TEST_F(SearchTree, FindsFilesBelowCheckedFoldersOnce) {
    std::vector<CheckedEntry> folders{{D("a/")}, {D("a/b/")}, {D("missing/")}, {D("c/")}};
    const std::vector<CheckedEntry> exts{{"htm"}};
    const auto found = SearchFiles(folders, exts, true, run);
    EXPECT_EQ(Sorted(found),
              Sorted({D("a/page.htm"), D("a/.hidden.htm"), D("a/b/inner.htm"), D("c/other.HTM")}));
    ASSERT_EQ(folders.size(), 3u) << "the missing folder is removed";
    // a/b/ stays listed but unchecked, its file being found through a/; c/ has moved up to index 2
    // because missing/ was erased.
    EXPECT_EQ(Checks(folders), (std::vector<bool>{true, false, true}));
}

TEST_F(SearchTree, ListsOnlyRegularFilesAndLinksToThem) {
    ASSERT_EQ(::mkfifo(D("c/pipe.htm").c_str(), 0644), 0);
    std::filesystem::create_symlink("other.HTM", dir / "c" / "link.htm");
    std::filesystem::create_symlink("missing.htm", dir / "c" / "dangling.htm");
    std::filesystem::create_symlink("pipe.htm", dir / "c" / "to-pipe.htm");
    std::vector<CheckedEntry> folders{{D("c/")}};
    // "*" lets every name through, so whatever is absent from the result was turned away by its
    // kind: the pipe, the link to it and the link that leads nowhere.
    const std::vector<CheckedEntry> exts{{"*"}};
    EXPECT_EQ(Sorted(SearchFiles(folders, exts, true, run)),
              Sorted({D("c/other.HTM"), D("c/README"), D("c/link.htm")}));
}

TEST_F(SearchTree, TreesDeeperThanTheLongestPathAreWalkedToTheEnd) {
    // 40 levels of 120-character names: the file's path is past the 4096 bytes a path
    // given whole may have, so it can only be reached folder by folder.
    const std::string level(120, 'd');
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string expected = D("");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        // The next level is opened before its parent is closed, because openat resolves the name
        // relative to that parent.
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        expected += level + "/";
    }
    const int file = ::openat(fd, "deep.htm", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    expected += "deep.htm";
    // The levels alone take 40 * 121 = 4840 bytes, counting each "/".
    ASSERT_GT(expected.size(), 4096u);

    std::vector<CheckedEntry> folders{{D("")}};
    const auto found = SearchFiles(folders, {{"htm"}}, true, run);
    // Only presence is checked, as the search starts at the top and also finds the fixture's own
    // htm files.
    EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end());
}

TEST_F(SearchTree, WithoutSubfoldersEachEntryIsSearchedAlone) {
    // The first entry lacks its "/" on purpose: the paths found must still read a/page.htm.
    std::vector<CheckedEntry> folders{{D("a")}, {D("a/b/")}};
    const std::vector<CheckedEntry> exts{{"htm"}, {"txt"}};
    const auto found = SearchFiles(folders, exts, false, run);
    EXPECT_EQ(Sorted(found),
              Sorted({D("a/page.htm"), D("a/.hidden.htm"), D("a/notes.txt"), D("a/b/inner.htm")}));
    // Nesting is resolved only when recursing; unchecking a/b/ here would lose inner.htm, which
    // the search of a does not reach.
    EXPECT_EQ(Checks(folders), (std::vector<bool>{true, true}));
}

TEST_F(SearchTree, NoCheckedExtensionSearchesNothing) {
    std::vector<CheckedEntry> folders{{D("a/")}, {D("gone/")}};
    const std::vector<CheckedEntry> exts{{"htm", false}};
    EXPECT_TRUE(SearchFiles(folders, exts, true, run).empty());
    // With no extension collected the search returns before testing whether folders exist, so even
    // gone/ keeps its entry.
    EXPECT_EQ(folders.size(), 2u);
}

TEST_F(SearchTree, DescribeGivesSizeOrMinusOne) {
    WriteBytes(dir / "sized", std::string(1536, 'x'));
    EXPECT_EQ(DescribeFile(D("sized")).size, 1536);
    EXPECT_EQ(DescribeFile(D("nothing")).size, -1);
}

}  // namespace
}  // namespace qv
