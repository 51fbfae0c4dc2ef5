// Rewrites as the tools make them: names of any length, nothing left behind, the file's
// owner, mode and extended attributes kept, unchanged files left as they are, and files
// that are not regular files never read by waiting nor replaced.
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/RunError.h"
#include "core/RunWrites.h"
#include "core/TextFile.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Each case runs with the unnamed new file and with the short-named one that file systems
// without unnamed files get.
class Rewrite : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { UseUnnamedTemporaries(GetParam()); }
    void TearDown() override { UseUnnamedTemporaries(true); }
    TempDir dir;
};

TEST_P(Rewrite, NamesOfEveryLegalLengthAreRewrittenAndNothingStaysBehind) {
    for (const std::size_t length : {5, 200, 241, 242, 250, 255}) {
        const std::string name = std::string(length - 4, 'n') + ".txt";
        WriteBytes(dir / name, "old\n");
        SaveFileText(dir / name, "new\r\n", LineBreak::Lf);
        EXPECT_EQ(ReadBytes(dir / name), "new\n") << length;
        EXPECT_EQ(Names(dir), std::vector<std::string>{name}) << length;
        std::filesystem::remove(dir / name);
    }
}

TEST_P(Rewrite, APipeOrADeviceIsNeverReplaced) {
    const auto pipe = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::vector<std::filesystem::path> special{pipe};
    if (::geteuid() == 0) {
        const auto device = dir / "null.txt";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        special.push_back(device);
    }
    for (const auto& path : special) {
        // Read without waiting for a writer, refused as no text file.
        EXPECT_THROW(LoadFileText(path), RunError) << path;
        std::string bytes;
        EXPECT_EQ(ReadTextBytes(path, bytes), FileBytes::Unreadable) << path;
        try {
            SaveFileText(path, "text\r\n");
            ADD_FAILURE() << "replaced " << path;
        } catch (const RunError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path.string() + ".");
        }
        EXPECT_FALSE(S_ISREG(StatOf(path).st_mode)) << path;
    }
    EXPECT_EQ(Names(dir).size(), special.size());
}

TEST_P(Rewrite, ANewNameIsNeverTakenFromAFileThere) {
    const auto source = dir / "a.txt";
    WriteBytes(source, "source");
    WriteBytes(dir / "taken.htm", "someone else's");
    struct stat st = StatOf(source);
    {
        AtomicFile file(source);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(WriteAll(file.Fd(), "page"));
        EXPECT_EQ(file.CommitAsNew("taken.htm", &st), AtomicFile::Result::TargetExists);
        EXPECT_EQ(ReadBytes(dir / "taken.htm"), "someone else's");
        // The content is still there for the source's own name.
        EXPECT_EQ(file.Commit(&st), AtomicFile::Result::Ok);
    }
    EXPECT_EQ(ReadBytes(source), "page");
    {
        AtomicFile file(source);
        ASSERT_TRUE(WriteAll(file.Fd(), "second"));
        EXPECT_EQ(file.CommitAsNew("free.htm", &st), AtomicFile::Result::Ok);
    }
    EXPECT_EQ(ReadBytes(dir / "free.htm"), "second");
    EXPECT_EQ(ReadBytes(source), "page");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.txt", "free.htm", "taken.htm"}));
    {
        AtomicFile dropped(source);
        ASSERT_TRUE(WriteAll(dropped.Fd(), "never committed"));
    }
    EXPECT_EQ(Names(dir).size(), 3u);
}

// A writer that did not look first (or looked before another user planted the link) still
// never makes a file where a link to nothing points; a link to a file replaces that file.
TEST_P(Rewrite, NoFileIsMadeThroughALinkToNothing) {
    const TempDir elsewhere;
    const auto target = elsewhere / "authorized_keys";
    const auto link = dir / "keys.txt";
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path& link, const std::filesystem::path& target);
    } rows[] = {
        {"absolute", [](const auto& l, const auto& t) { std::filesystem::create_symlink(t, l); }},
        {"chain of two",
         [](const auto& l, const auto& t) {
             std::filesystem::create_symlink(t, l.parent_path() / "hop");
             std::filesystem::create_symlink("hop", l);
         }},
        {"relative to nothing",
         [](const auto& l, const auto&) { std::filesystem::create_symlink("missing.txt", l); }},
        {"loop",
         [](const auto& l, const auto&) { std::filesystem::create_symlink("keys.txt", l); }},
    };
    for (const auto& r : rows) {
        r.make(link, target);
        EXPECT_TRUE(LeadsNowhere(link)) << r.name;
        EXPECT_THROW(SaveFileText(link, "text\n"), RunError) << r.name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << r.name;
        EXPECT_FALSE(std::filesystem::exists(target)) << r.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt")) << r.name;
        std::filesystem::remove(link);
        std::filesystem::remove(dir / "hop");
        EXPECT_TRUE(Names(dir).empty()) << r.name;
    }
    EXPECT_FALSE(LeadsNowhere(link));  // no file, but no link either: a new file is made
    WriteBytes(target, "old\n");
    std::filesystem::create_symlink(target, link);
    EXPECT_FALSE(LeadsNowhere(link));
    SaveFileText(link, "new\r\n", LineBreak::Lf);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "new\n");
}

TEST_P(Rewrite, TheRunsWriterReplacesItsFilesOnlyWhenItFlushes) {
    const auto a = dir / "a.txt";
    const auto b = dir / "b.txt";
    WriteBytes(a, "old a\n");
    WriteBytes(b, "old b\n");
    const struct stat before = StatOf(a);
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto openBefore = openFiles();
    // Without unnamed files, each file is put in place at once.
    const bool waits = GetParam();
    {
        RunWrites writes;
        SaveFileText(a, "new a\r\n", LineBreak::Lf, &writes);
        SaveFileText(b, "new b\r\n", LineBreak::Lf, &writes);
        // Until the flush, the files are the old ones, inode and all.
        EXPECT_EQ(writes.Holds(before.st_dev, before.st_ino), waits);
        EXPECT_EQ(ReadBytes(a), waits ? "old a\n" : "new a\n");
        writes.Flush();
        EXPECT_FALSE(writes.Holds(before.st_dev, before.st_ino));
        EXPECT_TRUE(writes.TakeFailures().empty());
        EXPECT_EQ(ReadBytes(a), "new a\n");
        EXPECT_EQ(ReadBytes(b), "new b\n");
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.txt", "b.txt"}));

        if (waits) {
            // A target that is no regular file by the time of the flush is not replaced,
            // and the writer names it.
            SaveFileText(a, "newer a\r\n", LineBreak::Lf, &writes);
            std::filesystem::remove(a);
            ASSERT_EQ(::mkfifo(a.c_str(), 0644), 0);
            writes.Flush();
            const auto failures = writes.TakeFailures();
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].path, a.string());
            EXPECT_TRUE(S_ISFIFO(StatOf(a).st_mode));
            EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
            // Content never flushed is dropped with the writer.
            SaveFileText(b, "never\r\n", LineBreak::Lf, &writes);
        }
    }
    EXPECT_EQ(ReadBytes(b), "new b\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The replaced files, held open past their renames, are all let go with the writer.
    EXPECT_EQ(openFiles(), openBefore);
}

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, Rewrite, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "ShortName"; });

TEST(RewriteMetadata, OwnerAndGroupComeBackBeforeSetuidAndSetgid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    TempDir dir;
    const auto path = dir / "tool.sh";
    WriteBytes(path, "echo old\n");
    ASSERT_EQ(::chown(path.c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
    SaveFileText(path, "echo new\r\n", LineBreak::Lf);
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
    EXPECT_EQ(st.st_mode & 07777, 06755u);
}

TEST(RewriteMetadata, ExtendedAttributesAreCopied) {
    TempDir dir;
    const auto path = dir / "labelled.txt";
    WriteBytes(path, "old\n");
    if (::setxattr(path.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    SaveFileText(path, "new\r\n", LineBreak::Lf);
    char value[16] = {};
    ASSERT_EQ(::getxattr(path.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value), "camera");
}

TEST(RewriteMetadata, AnUnchangedFileIsNotWrittenAChangedOneGetsANewInode) {
    const struct {
        const char* name;
        const char* bytes;  // on disk before and, for the same text, after
        LineBreak style;
    } rows[] = {
        {"lf", "one\ntwo\n", LineBreak::Lf},
        {"crlf", "one\r\ntwo\r\n", LineBreak::CrLf},
        {"cr", "one\rtwo\r", LineBreak::Cr},
        {"empty", "", LineBreak::Lf},
    };
    for (const auto& r : rows) {
        TempDir dir;
        const auto path = dir / "f.txt";
        const auto link = dir / "hard-link.txt";
        WriteBytes(path, r.bytes);
        ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        const struct stat before = StatOf(path);

        SaveFileText(path, LoadFileText(path), r.style);
        const struct stat same = StatOf(path);
        EXPECT_EQ(same.st_ino, before.st_ino) << r.name;
        EXPECT_EQ(same.st_nlink, 2u) << r.name;
        EXPECT_EQ(same.st_mtime, 1000000000) << r.name;

        SaveFileText(path, "changed\r\n", r.style);
        EXPECT_NE(StatOf(path).st_ino, before.st_ino) << r.name;
        EXPECT_EQ(ReadBytes(link), r.bytes) << r.name;  // the other link keeps the old text
    }
}

}  // namespace
}  // namespace qv
