#include "core/TextFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include "core/RunError.h"
#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct RoundTrip {
    std::string file;       // bytes on disk
    std::string text;       // what LoadFileText gives
    LineBreak style;        // the style it reports
    std::string rewritten;  // the file after saving the text unchanged
};

TEST(TextFile, LoadAndSaveKeepTheFileStyle) {
    const RoundTrip rows[] = {
        {"a\nb", "a\r\nb\r\n", LineBreak::Lf, "a\nb\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n", LineBreak::CrLf, "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n", LineBreak::Cr, "a\rb\r"},
        {"", "", LineBreak::Lf, ""},
        {"no break", "no break\r\n", LineBreak::Lf, "no break\n"},
        {"x\r\ny\nz\r", "x\r\ny\r\nz\r\n", LineBreak::CrLf, "x\r\ny\r\nz\r\n"},
        {"\n\n", "\r\n\r\n", LineBreak::Lf, "\n\n"},
        {std::string("ab\0cd\nef", 8), "ab\r\n", LineBreak::Lf, "ab\n"},
    };
    TempDir dir;
    for (const auto& r : rows) {
        const auto path = dir / "f.txt";
        WriteBytes(path, r.file);
        LineBreak style = LineBreak::Cr;
        const std::string text = LoadFileText(path, &style);
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(style, r.style) << r.text;
        SaveFileText(path, text, style);
        EXPECT_EQ(ReadBytes(path), r.rewritten);
        // Saving a second time changes nothing more.
        SaveFileText(path, LoadFileText(path, &style), style);
        EXPECT_EQ(ReadBytes(path), r.rewritten);
    }
}

// The reading straight from its rule: up to the first zero byte, every CR LF, lone CR and
// lone LF one break, a CR LF after every line, the last one too.
std::string ReferenceText(std::string bytes, LineBreak* style) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string text;
    bool seen = false;
    *style = LineBreak::Lf;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        LineBreak here;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            here = LineBreak::CrLf;
            ++i;
        } else if (bytes[i] == '\r' || bytes[i] == '\n') {
            here = bytes[i] == '\r' ? LineBreak::Cr : LineBreak::Lf;
        } else {
            text += bytes[i];
            continue;
        }
        if (!seen)
            *style = here;
        seen = true;
        text += "\r\n";
    }
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n')
        text += "\r\n";
    return text;
}

TEST(TextFile, LoadAgreesWithAStraightReadingOnRandomBytes) {
    TempDir dir;
    const auto path = dir / "f.txt";
    std::mt19937 random(3);
    const char kBytes[] = {'a', 'b', '\r', '\n', '\0', ' '};
    for (int round = 0; round < 1000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            bytes += kBytes[random() % (random() % 8 ? 4 : sizeof kBytes)];
        WriteBytes(path, bytes);
        LineBreak style = LineBreak::CrLf, expectedStyle = LineBreak::CrLf;
        ASSERT_EQ(LoadFileText(path, &style), ReferenceText(bytes, &expectedStyle))
            << testing::PrintToString(bytes);
        ASSERT_EQ(style, expectedStyle) << testing::PrintToString(bytes);
    }
}

TEST(TextFile, SaveWritesTextsOfManyPiecesWhole) {
    // The writer turns line breaks a piece at a time: lines longer than a piece, and many
    // short lines across piece boundaries, must come out as a plain replacement gives them.
    const std::string longLine(3 << 20, 'x');
    std::string shortLines;
    for (int i = 0; shortLines.size() < (3 << 20); ++i)
        shortLines += "line " + std::to_string(i) + "\r\n";
    const std::string texts[] = {longLine + "\r\n" + "tail", "a\r\n" + longLine + "\r\n",
                                 shortLines, shortLines + longLine};
    TempDir dir;
    const auto path = dir / "f.txt";
    for (const std::string& text : texts) {
        for (const LineBreak style : {LineBreak::Lf, LineBreak::Cr}) {
            std::string expected;
            for (std::size_t at = 0;;) {
                const std::size_t crlf = text.find("\r\n", at);
                expected += text.substr(at, crlf - at);
                if (crlf == std::string::npos)
                    break;
                expected += style == LineBreak::Lf ? '\n' : '\r';
                at = crlf + 2;
            }
            if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
                expected += style == LineBreak::Lf ? '\n' : '\r';
            WriteBytes(path, "old");
            SaveFileText(path, text, style);
            EXPECT_TRUE(ReadBytes(path) == expected) << text.size();
            EXPECT_TRUE(HoldsText(path, text, style)) << text.size();
        }
    }
}

TEST(TextFile, SaveKeepsPermissionBitsAndFollowsLinks) {
    TempDir dir;
    const auto target = dir / "real.txt";
    const auto link = dir / "link.txt";
    WriteBytes(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink("real.txt", link);
    SaveFileText(link, "new\r\n", LineBreak::Lf);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "new\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(TextFile, FailuresCarryTheMessageForTheUser) {
    TempDir dir;
    const auto missing = dir / "missing.txt";
    try {
        LoadFileText(missing);
        FAIL() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing.string() + ".");
    }
    const auto inNowhere = dir / "no-such-folder" / "f.txt";
    try {
        SaveFileText(inNowhere, "x");
        FAIL() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inNowhere.string() + ".");
    }
    EXPECT_THROW(LoadFileText(dir.path()), RunError);  // a folder is no text file
}

TEST(TextFile, FullDiskLeavesTheOldFileWhole) {
    // A file-size limit makes the write fail the way a full disk does.
    TempDir dir;
    const auto path = dir / "keep.txt";
    WriteBytes(path, "precious\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        SaveFileText(path, std::string(100000, 'x'));
    } catch (const RunError& e) {
        threw = true;
        EXPECT_EQ(std::string(e.what()), "Stream write error.");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadBytes(path), "precious\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TextFile, ReadTextBytesLooksAtTheWholeFileForAZeroByte) {
    TempDir dir;
    const std::string text(200000, 'a');
    WriteBytes(dir / "text", text);
    WriteBytes(dir / "late-zero", std::string(150000, 'a') + std::string(1, '\0'));
    WriteBytes(dir / "empty", "");
    std::string bytes = "left from before";
    EXPECT_EQ(ReadTextBytes(dir / "text", bytes), FileBytes::Text);
    EXPECT_EQ(bytes, text);
    EXPECT_EQ(ReadTextBytes(dir / "late-zero", bytes), FileBytes::Binary);
    EXPECT_EQ(ReadTextBytes(dir / "empty", bytes), FileBytes::Text);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(ReadTextBytes(dir / "missing", bytes), FileBytes::Unreadable);
}

}  // namespace
}  // namespace qv
