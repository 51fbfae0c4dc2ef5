/*
 * Checks the bounded reader against real files in a temporary folder, then checks that IniFile
 * passes the same problems on. The first test drives one table of names through ReadBoundedFile
 * and compares both problem and bytes, so a refusal that leaks partial content fails too. The
 * second expects lookups in an unusable settings file to return the caller's default.
 */
#include "core/BoundedFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::TempDir;
using test::WriteBytes;

TEST(BoundedFile, ReadsPlainFilesAndSaysWhatIsWrongWithTheRest) {
    TempDir dir;
    WriteBytes(dir / "list", "a\nb\n");
    // The length is given because construction from the literal alone would stop at the zero byte
    // and store just "a".
    WriteBytes(dir / "nul", std::string("a\0b", 3));
    WriteBytes(dir / "big", std::string(100, 'x'));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening must not wait
    const struct {
        const char* name;
        bool nulAllowed;
        FileProblem problem;
        std::string bytes;
    } rows[] = {
        {"list", false, FileProblem::None, "a\nb\n"},
        {"nul", false, FileProblem::HoldsNul, ""},
        {"nul", true, FileProblem::None, std::string("a\0b", 3)},
        {"big", false, FileProblem::TooLarge, ""},
        {"gone", false, FileProblem::Missing, ""},
        {"list/below", false, FileProblem::Missing, ""},
        {".", false, FileProblem::NotRegular, ""},
        {"fifo", false, FileProblem::NotRegular, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // With a limit of 50, the 4 bytes of "list" fit and the 100 bytes of "big" do not.
        const BoundedRead read = ReadBoundedFile((dir / r.name).string(), 50, r.nulAllowed);
        EXPECT_EQ(read.problem, r.problem);
        EXPECT_EQ(read.bytes, r.bytes);
    }
    // An endless device must be refused by its type, not after a megabyte has been read.
    EXPECT_EQ(ReadBoundedFile("/dev/zero", 1 << 20, true).problem, FileProblem::NotRegular);
    EXPECT_EQ(ProblemMessage("settings file", "/x", FileProblem::NotRegular, 1 << 20),
              "Cannot use settings file /x: it is a folder, a device or a pipe, not a file.");
    EXPECT_EQ(ProblemMessage("file list", "/x", FileProblem::TooLarge, 512 << 20),
              "Cannot use file list /x: it is larger than 512 MB.");
}

TEST(BoundedFile, ASettingsFileThatCannotBeUsedReadsAsEmpty) {
    TempDir dir;
    std::filesystem::create_directory(dir / "quorvane.ini");
    WriteBytes(dir / "nul.ini", std::string("[main]\nlang=x\0\n", 15));
    const IniFile folder(dir / "quorvane.ini");
    EXPECT_EQ(folder.Problem(), FileProblem::NotRegular);
    EXPECT_EQ(folder.ReadString("main", "lang", "d"), "d");
    const IniFile nul(dir / "nul.ini");
    EXPECT_EQ(nul.Problem(), FileProblem::HoldsNul);
    // The file does hold lang=x before its zero byte, yet the default comes back: no part of a
    // refused file is used.
    EXPECT_EQ(nul.ReadString("main", "lang", "d"), "d");
    EXPECT_EQ(IniFile(dir / "none.ini").Problem(), FileProblem::Missing);
}

}  // namespace
}  // namespace qv
