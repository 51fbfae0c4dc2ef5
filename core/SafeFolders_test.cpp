// Folders out of other users' reach: which folders on the way make a place unsafe, links on
// the way, and walks that never follow a link.
#include "core/SafeFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::TempDir;

TEST(OpenOwnFolder, TellsFoldersOthersMayChangeFromTheUsersOwn) {
    struct Case {
        const char* name;
        mode_t mode;  // of the folder on the way
        bool ok;
    };
    const Case cases[] = {
        {"private", 0700, true},
        {"readable by all", 0755, true},
        {"group may write", 0770, false},
        {"anyone may write", 0777, false},
        // Sticky keeps others' hands off only where root owns the folder (as /tmp).
        {"sticky, the user's (root's when run as root)", 01777, ::geteuid() == 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto way = dir / "way";
        std::filesystem::create_directory(way);
        ::chmod(way.c_str(), c.mode);
        EXPECT_EQ(OpenOwnFolder(way / "quorvane" / "undo", false).ok, c.ok);
        const OwnFolder made = OpenOwnFolder(way / "quorvane" / "undo", true);
        EXPECT_EQ(made.ok, c.ok) << made.why;
        EXPECT_EQ(made.fd.get() >= 0, c.ok);
        EXPECT_EQ(std::filesystem::is_directory(way / "quorvane"), c.ok);
        if (!c.ok)
            EXPECT_NE(made.why.find(way.string()), std::string::npos) << made.why;
        ::chmod(way.c_str(), 0700);
    }
}

TEST(OpenOwnFolder, TheFolderItselfMustBeWritableByTheUserAlone) {
    TempDir dir;
    const auto store = dir / "store";
    std::filesystem::create_directory(store);
    ::chmod(store.c_str(), 0777);
    EXPECT_FALSE(OpenOwnFolder(store, true).ok);
    ::chmod(store.c_str(), 0700);
    EXPECT_TRUE(OpenOwnFolder(store, true).ok);
}

TEST(OpenOwnFolder, FollowsTheUsersOwnLinksOnly) {
    TempDir dir;
    std::filesystem::create_directories(dir / "disk" / "share");
    std::filesystem::create_directory_symlink(dir / "disk", dir / "home-link");
    const OwnFolder through = OpenOwnFolder(dir / "home-link" / "share" / "undo", true);
    ASSERT_TRUE(through.ok) << through.why;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "disk" / "share" / "undo"));
    // A link is the user's own here; one made by another user is refused (as root, a link
    // given away to another owner).
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown((dir / "home-link").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(OpenOwnFolder(dir / "home-link" / "share" / "undo", false).ok);
    }
}

TEST(OpenOwnFolder, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    TempDir dir;
    const auto theirs = dir / "theirs";
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(OpenOwnFolder(theirs / "data", false).ok);
    EXPECT_FALSE(OpenOwnFolder(theirs / "data", true).ok);
    EXPECT_FALSE(std::filesystem::exists(theirs / "data"));
}

TEST(OpenFolderNoLinks, RefusesALinkAnywhereOnTheWay) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real" / "inner");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_GE(OpenFolderNoLinks((dir / "real" / "inner").string()).get(), 0);
    const UniqueFd through = OpenFolderNoLinks((dir / "link" / "inner").string());
    EXPECT_LT(through.get(), 0);
    EXPECT_EQ(errno, ELOOP);
    const UniqueFd opened = OpenFolderNoLinks((dir / "real").string());
    EXPECT_EQ(PathOfFd(opened.get()), std::filesystem::canonical(dir / "real").string());
}

}  // namespace
}  // namespace qv
