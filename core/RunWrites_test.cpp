// The run's writer: files changed by another program after they were read are left as that
// program left them, named temporaries never pile up, leftovers of dead runs are removed, and
// writes where a file stands are all or nothing.
#include "core/RunWrites.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

RunWrites::Content Bytes(std::string bytes) {
    return [bytes = std::move(bytes)](int fd) { return WriteAll(fd, bytes); };
}

std::vector<std::string> Temporaries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kTemporaryPrefix, 0) == 0)
            names.push_back(name);
    }
    return names;
}

struct Meddling {
    const char* name;
    // What another program does to the file; false when this system cannot do it.
    std::function<bool(const std::filesystem::path&)> change;
    std::string leaves;  // the file's content afterwards, empty when it is gone
};

void PrintTo(const Meddling& m, std::ostream* os) {
    *os << m.name;
}

const Meddling kMeddlings[] = {
    {"a line appended",
     [](const auto& p) {
         WriteBytes(p, "old\nappended\n");
         return true;
     },
     "old\nappended\n"},
    {"made read-only", [](const auto& p) { return ::chmod(p.c_str(), 0444) == 0; }, "old\n"},
    {"an extended attribute added",
     [](const auto& p) { return ::setxattr(p.c_str(), "user.note", "x", 1, 0) == 0; }, "old\n"},
    {"deleted",
     [](const auto& p) {
         std::filesystem::remove(p);
         return true;
     },
     ""},
    {"replaced by another file",
     [](const auto& p) {
         WriteBytes(p.string() + ".other", "other\n");
         std::filesystem::rename(p.string() + ".other", p);
         return true;
     },
     "other\n"},
};

// The change happens after the tool read the file: before the new content is made, or while
// it waits for the flush. Either way the file keeps what the other program left.
class ChangedMeanwhile : public ::testing::TestWithParam<std::tuple<Meddling, bool>> {};

TEST_P(ChangedMeanwhile, TheFileIsLeftAsTheOtherProgramLeftItAndNamed) {
    const auto& [meddling, whileWaiting] = GetParam();
    TempDir dir;
    const auto file = dir / "page.htm";
    WriteBytes(file, "old\n");
    // File times move with the kernel's coarse clock: past its next tick, a change made at
    // once still shows in them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::optional<FileIdentity> read = FileIdentity::At(file.string());
    ASSERT_TRUE(read);
    RunWrites writes;
    writes.StartFile(7);
    if (!whileWaiting && !meddling.change(file))
        GTEST_SKIP() << "not possible here: " << meddling.name;
    const auto status = writes.Replace(file.string(), read, Bytes("new\n"));
    if (whileWaiting) {
        EXPECT_EQ(status, RunWrites::Status::Ok);
        EXPECT_TRUE(writes.Holds(read->st.st_dev, read->st.st_ino));
        if (!meddling.change(file))
            GTEST_SKIP() << "not possible here: " << meddling.name;
    } else {
        EXPECT_EQ(status, RunWrites::Status::Failed);
    }
    writes.End();
    const std::vector<WriteFailure> failures = writes.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, file.string());
    EXPECT_EQ(failures[0].reason, kChangedMeanwhile);
    EXPECT_EQ(failures[0].file, 7u);
    if (meddling.leaves.empty())
        EXPECT_FALSE(std::filesystem::exists(file));
    else
        EXPECT_EQ(ReadBytes(file), meddling.leaves);
    EXPECT_TRUE(Temporaries(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedMeanwhile,
                         ::testing::Combine(::testing::ValuesIn(kMeddlings), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name + (std::get<1>(info.param) ? "_whileWaiting" : "_before");
                         });

TEST(RunWritesTemporaries, WithoutUnnamedFilesEachFileIsNamedOnlyForItsOwnRename) {
    TempDir dir;
    UseUnnamedTemporaries(false);
    RunWrites writes;
    for (int i = 0; i < 5; ++i) {
        const auto file = dir / ("f" + std::to_string(i));
        WriteBytes(file, "old\n");
        ASSERT_EQ(writes.Replace(file.string(), std::nullopt, Bytes("new\n")),
                  RunWrites::Status::Ok);
        // Put in place at once: no named copy waits for a later flush.
        EXPECT_EQ(ReadBytes(file), "new\n");
        EXPECT_TRUE(Temporaries(dir).empty());
    }
    UseUnnamedTemporaries(true);
    writes.End();
    EXPECT_TRUE(writes.TakeFailures().empty());
}

TEST(RunWritesTemporaries, LeftoversOfEndedRunsAreRemovedAndSaid) {
    TempDir dir;
    // A process id that no longer exists, and one that does (this test's parent).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = ".qvtmp-" + std::to_string(child) + "-aB3dE9";
    const std::string living = ".qvtmp-" + std::to_string(::getppid()) + "-aB3dE9";
    const std::string ours = ".qvtmp-" + std::to_string(::getpid()) + "-aB3dE9";
    const std::string unknown = ".qvtmp-aB3dE9";
    for (const auto& name : {dead, living, ours, unknown})
        WriteBytes(dir / name, "copy\n");
    WriteBytes(dir / "page.htm", "old\n");

    RunWrites writes;
    writes.Visit((dir / "page.htm").string());
    const std::vector<std::string> notices = writes.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find((dir / dead).string()), std::string::npos) << notices[0];
    EXPECT_FALSE(std::filesystem::exists(dir / dead));
    for (const auto& name : {living, ours, unknown})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    // A folder is looked at once a run.
    WriteBytes(dir / dead, "copy\n");
    writes.Visit((dir / "page.htm").string());
    EXPECT_TRUE(writes.TakeNotices().empty());
}

TEST(RunWritesPatch, PiecesAreWrittenWhereTheFileStandsAndAChangedFileIsRefused) {
    TempDir dir;
    const auto file = dir / "a.mp3";
    WriteBytes(file, "HEADaudioTAIL");
    RunWrites writes;
    const auto read = FileIdentity::At(file.string());
    EXPECT_EQ(writes.Patch(file.string(), *read, {{0, "head"}, {13, "+record"}}),
              RunWrites::Status::Ok);
    EXPECT_EQ(ReadBytes(file), "headaudioTAIL+record");

    const auto again = FileIdentity::At(file.string());
    EXPECT_EQ(writes.Patch(file.string(), *again, {RunWrites::Piece::CutTo(9)}),
              RunWrites::Status::Ok);
    EXPECT_EQ(ReadBytes(file), "headaudio");

    // Read before another program's append: nothing of the patch is written.
    const auto stale = FileIdentity::At(file.string());
    WriteBytes(file, "headaudio+more");
    EXPECT_EQ(writes.Patch(file.string(), *stale, {{0, "HEAD"}}), RunWrites::Status::Failed);
    EXPECT_EQ(ReadBytes(file), "headaudio+more");
    const auto failures = writes.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].reason, kChangedMeanwhile);
}

TEST(RunWritesGroup, ReplacementsWaitForTheFlushAndAFileIsReadOnlyOnceItIsIn) {
    TempDir dir;
    const auto a = dir / "a.txt";
    WriteBytes(a, "old a\n");
    RunWrites writes;
    const auto read = FileIdentity::At(a.string());
    ASSERT_EQ(writes.Replace(a.string(), read, Bytes("new a\n")), RunWrites::Status::Ok);
    EXPECT_EQ(ReadBytes(a), "old a\n");
    writes.BeforeRead(a.string());
    EXPECT_EQ(ReadBytes(a), "new a\n");
    EXPECT_FALSE(writes.Holds(read->st.st_dev, read->st.st_ino));
    // A new file is made only where none appeared meanwhile.
    const auto b = dir / "b.txt";
    ASSERT_EQ(writes.Replace(b.string(), std::nullopt, Bytes("ours\n")), RunWrites::Status::Ok);
    WriteBytes(b, "theirs\n");
    writes.End();
    const auto failures = writes.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, b.string());
    EXPECT_EQ(ReadBytes(b), "theirs\n");
    EXPECT_TRUE(Temporaries(dir).empty());
}

}  // namespace
}  // namespace qv
