// Keeping runs for undo: the limits of runs and space, the folders a run changed, a copy
// where no link can be made, a journal cut by a kill, and a run in progress that trimming
// never forgets.
#include "core/Undo.h"
#include "core/UndoRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/AtomicFile.h"
#include "core/RunWrites.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// One run that replaces each of files by new bytes, kept as policy says; returns its name.
std::string ReplaceAll(const UndoPolicy& policy, const std::vector<std::filesystem::path>& files,
                       const std::string& bytes, std::vector<std::string>* notices = nullptr) {
    UndoRecord record(policy, "test");
    RunWrites writes;
    writes.KeepFor(&record);
    for (const auto& file : files)
        writes.Replace(file.string(), FileIdentity::At(file.string()),
                       [&](int fd) { return WriteAll(fd, bytes); });
    writes.End();
    std::string name = record.End();
    if (notices)
        *notices = record.TakeNotices();
    return name;
}

// Makes the kept run name look days older, as its index and journal tell its time.
void Age(const UndoPolicy& policy, const std::string& name, int days) {
    for (const char* file : {"index", "journal"}) {
        const auto path = policy.root / name / file;
        std::string text = ReadBytes(path);
        const std::size_t at = text.find("\ntime\t");
        ASSERT_NE(at, std::string::npos) << file;
        const std::size_t from = at + 6, to = text.find('\n', from);
        const long long time = std::stoll(text.substr(from, to - from)) - days * 86400LL;
        text.replace(from, to - from, std::to_string(time));
        WriteBytes(path, text);
    }
}

UndoPolicy PolicyIn(const TempDir& dir) {
    UndoPolicy policy;
    policy.root = dir / "undo";
    return policy;
}

TEST(Undo, KeepsRunsByAgeAndCountsOnlyRunsADayOld) {
    struct Case {
        const char* name;
        int keepDays;
        int age;  // of the four older runs, in days
        std::size_t kept;
    };
    const Case cases[] = {
        // Younger than a day, runs beyond the count are kept (a script's many runs).
        {"young runs beyond the count", 14, 0, 5},
        {"runs a day old beyond the count", 14, 2, 3},
        {"runs older than the days kept", 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        UndoPolicy policy = PolicyIn(dir);
        policy.keepRuns = 3;
        policy.keepDays = c.keepDays;
        const auto file = dir / "a.txt";
        WriteBytes(file, "0");
        std::vector<std::string> names;
        for (int i = 1; i <= 4; ++i) {
            names.push_back(ReplaceAll(policy, {file}, std::to_string(i)));
            Age(policy, names.back(), c.age);
        }
        names.push_back(ReplaceAll(policy, {file}, "5"));
        const std::vector<KeptRun> kept = KeptRuns(policy);
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept[0].name, names[4]);
        // Forgotten oldest first.
        EXPECT_EQ(kept.back().name, names[5 - c.kept]);
        // The newest kept run brings back what the one before it left.
        EXPECT_EQ(UndoKeptRun(policy, names[4]).restored, 1u);
        EXPECT_EQ(ReadBytes(file), "4");
    }
}

TEST(Undo, TheKeptSpaceStaysWithinItsLimit) {
    TempDir dir;
    UndoPolicy policy = PolicyIn(dir);
    // Room for about three files of 64 KB (each takes at least its size on disk).
    policy.keepBytes = 3 * 68 * 1024;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir / ("f" + std::to_string(i)));
        WriteBytes(files.back(), std::string(64 * 1024, static_cast<char>('a' + i)));
    }
    for (int round = 0; round < 4; ++round) {
        // Two files a run: older runs go to make room for the newest.
        ReplaceAll(policy, {files[2 * (round % 3)], files[2 * (round % 3) + 1]},
                   std::string(64 * 1024, static_cast<char>('k' + round)));
        std::uint64_t total = 0;
        for (const KeptRun& run : KeptRuns(policy))
            total += run.bytes;
        EXPECT_LE(total, policy.keepBytes) << "after run " << round;
    }
    // A run larger than the limit keeps what fits and says the rest cannot be undone.
    std::vector<std::string> notices;
    const std::string name = ReplaceAll(policy, files, "x", &notices);
    ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
    EXPECT_NE(notices[0].find("cannot be undone"), std::string::npos);
    const std::vector<KeptRun> kept = KeptRuns(policy);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0].name, name);
    EXPECT_LE(kept[0].bytes, policy.keepBytes);
    EXPECT_LT(kept[0].files, files.size());
}

TEST(Undo, TheFoldersOfARunComeFromItsJournalAndThenFromItsIndex) {
    TempDir dir;
    const UndoPolicy policy = PolicyIn(dir);
    for (const char* folder : {"music/rock", "music/jazz", "texts"})
        std::filesystem::create_directories(dir / folder);
    const std::string rock = (dir / "music/rock").string(), jazz = (dir / "music/jazz").string(),
                      texts = (dir / "texts").string();
    WriteBytes(dir / "music/rock/a.mp3", "a");
    WriteBytes(dir / "texts/b.txt", "b");
    // One file replaced, one moved from texts to jazz: the folders of both of its names.
    std::string name;
    {
        UndoRecord record(policy, "test");
        RunWrites writes;
        writes.KeepFor(&record);
        writes.Replace(rock + "/a.mp3", FileIdentity::At(rock + "/a.mp3"),
                       [](int fd) { return WriteAll(fd, "A"); });
        writes.WillMove(texts + "/b.txt", jazz + "/b.txt");
        writes.NotesDurable();
        ASSERT_EQ(std::rename((texts + "/b.txt").c_str(), (jazz + "/b.txt").c_str()), 0);
        writes.Moved(texts + "/b.txt", jazz + "/b.txt");
        writes.End();
        name = record.End();
    }
    ASSERT_FALSE(name.empty());
    const std::vector<std::string> folders{jazz, rock, texts};
    EXPECT_EQ(RunFolders(policy, name), folders);
    EXPECT_EQ(RunFolders(policy, "20000101-000000-00"), std::vector<std::string>{});

    // Noted in the index: the next answer is read there.
    const auto index = policy.root / name / "index";
    std::string text = ReadBytes(index);
    const std::size_t block = text.find("folders\t3\n");
    ASSERT_NE(block, std::string::npos) << text;
    WriteBytes(index, text.substr(0, block) + "folders\t1\nfolder\t/noted\n");
    EXPECT_EQ(RunFolders(policy, name), std::vector<std::string>{"/noted"});
    // A block cut short is not believed: the journal answers again.
    WriteBytes(index, text.substr(0, block) + "folders\t3\nfolder\t/noted\n");
    EXPECT_EQ(RunFolders(policy, name), folders);
    // The index written anew by an undo keeps listing the run, and the journal answers.
    ASSERT_EQ(UndoKeptRun(policy, name).restored, 2u);
    EXPECT_EQ(RunFolders(policy, name), folders);
    ASSERT_EQ(KeptRuns(policy).size(), 2u);
    EXPECT_FALSE(KeptRuns(policy)[1].undoneBy.empty());

    struct Case {
        std::string folder;
        bool under;
    };
    const Case cases[] = {
        {rock, true},
        {rock + "/", true},
        {(dir / "music").string(), true},
        {"/", true},
        {(dir / "music/ro").string(), false},  // a name's beginning is not a folder
        {rock + "/deeper", false},
        {(dir / "other").string(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangedUnder(folders, c.folder), c.under) << c.folder;
}

TEST(Undo, WithoutALinkTheOldContentIsCopiedAndComesBackWithItsModeAndTime) {
    TempDir dir;
    // The undo folder on another file system than the files, and no folder beside them.
    const std::filesystem::path other = "/dev/shm";
    struct stat a {
    }, b{};
    if (::stat(other.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev || ::access(other.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second file system to write to";
    char pattern[] = "/dev/shm/qv-undo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    UndoPolicy policy;
    policy.root = pattern;
    policy.beside = false;
    const auto file = dir / "page.htm";
    WriteBytes(file, "old page\n");
    ::chmod(file.c_str(), 0640);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 123456789}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    struct stat before {};
    ::stat(file.c_str(), &before);

    const std::string name = ReplaceAll(policy, {file}, "new page\n");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(ReadBytes(file), "new page\n");
    const UndoResult undone = UndoKeptRun(policy, name);
    EXPECT_EQ(undone.restored, 1u);
    EXPECT_TRUE(undone.leftAlone.empty());
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(ReadBytes(file), "old page\n");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // The undo of the undo brings the new page back.
    EXPECT_EQ(UndoKeptRun(policy, undone.undoRun).restored, 1u);
    EXPECT_EQ(ReadBytes(file), "new page\n");
    std::filesystem::remove_all(pattern);
}

TEST(Undo, AJournalCutByAKillIsReadUpToItsLastWholeLine) {
    TempDir dir;
    const UndoPolicy policy = PolicyIn(dir);
    const auto a = dir / "a.txt", b = dir / "b.txt";
    WriteBytes(a, "a old");
    WriteBytes(b, "b old");
    const std::string name = ReplaceAll(policy, {a, b}, "new");
    const auto journal = policy.root / name / "journal";
    // The last line cut in its middle, as a kill during its write would leave it.
    std::string text = ReadBytes(journal);
    ASSERT_EQ(text.back(), '\n');
    text.resize(text.size() - 12);
    WriteBytes(journal, text);
    const UndoResult undone = UndoKeptRun(policy, name);
    EXPECT_EQ(undone.restored, 1u);
    EXPECT_EQ(ReadBytes(a), "a old");
    EXPECT_EQ(ReadBytes(b), "new");
}

TEST(Undo, ARunInProgressIsNeverForgotten) {
    TempDir dir;
    UndoPolicy policy = PolicyIn(dir);
    policy.keepRuns = 1;
    const auto a = dir / "a.txt", b = dir / "b.txt";
    WriteBytes(a, "a");
    WriteBytes(b, "b");
    const std::string first = ReplaceAll(policy, {a}, "a2");
    Age(policy, first, 2);  // old enough for the count to forget it
    // Another process holds the first run (undoing it, say) while the next one starts.
    const UniqueFd hold(::open((policy.root / first / "journal").c_str(), O_RDONLY));
    ASSERT_EQ(::flock(hold.get(), LOCK_SH), 0);
    ReplaceAll(policy, {b}, "b2");
    EXPECT_TRUE(std::filesystem::exists(policy.root / first));
    EXPECT_EQ(KeptRuns(policy).size(), 2u);
}

}  // namespace
}  // namespace qv
