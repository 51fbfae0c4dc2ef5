#include "core/TextFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <random>
#include <vector>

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
// lone LF one break, a CR LF after every line, the last one too. The style is the most
// common one, the first line's on a tie (and then the first of CR LF, LF, CR).
std::string ReferenceText(std::string bytes, LineBreak::Kind* style, bool* mixed) {
    using Kind = LineBreak::Kind;
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string text;
    std::vector<Kind> breaks;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        Kind here;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            here = Kind::CrLf;
            ++i;
        } else if (bytes[i] == '\r' || bytes[i] == '\n') {
            here = bytes[i] == '\r' ? Kind::Cr : Kind::Lf;
        } else {
            text += bytes[i];
            continue;
        }
        breaks.push_back(here);
        text += "\r\n";
    }
    if (!bytes.empty() && bytes.back() != '\r' && bytes.back() != '\n')
        text += "\r\n";
    *style = breaks.empty() ? Kind::Lf : breaks.front();
    const auto count = [&](Kind kind) { return std::count(breaks.begin(), breaks.end(), kind); };
    for (Kind kind : {Kind::CrLf, Kind::Lf, Kind::Cr}) {
        if (count(kind) > count(*style))
            *style = kind;
    }
    *mixed = !breaks.empty() && count(breaks.front()) != static_cast<long>(breaks.size());
    return text;
}

TEST(TextFile, LoadAgreesWithAStraightReadingOnRandomBytes) {
    TempDir dir;
    const auto path = dir / "f.txt";
    std::mt19937 random(3);
    const char kBytes[] = {'a', 'b', '\r', '\n', '\0', ' '};
    for (int round = 0; round < 1000; ++round) {
        std::string bytes;
        // Long enough for the sixteen-byte steps of the counting, and their ends.
        const int length = static_cast<int>(random() % (round % 4 ? 40 : 600));
        for (int i = 0; i < length; ++i)
            bytes += kBytes[random() % (random() % 8 ? 4 : sizeof kBytes)];
        WriteBytes(path, bytes);
        LineBreak style = LineBreak::CrLf;
        LineBreak::Kind expectedStyle;
        bool mixed;
        ASSERT_EQ(LoadFileText(path, &style), ReferenceText(bytes, &expectedStyle, &mixed))
            << testing::PrintToString(bytes);
        ASSERT_EQ(TextLength(bytes), ReferenceText(bytes, &expectedStyle, &mixed).size())
            << testing::PrintToString(bytes);
        ASSERT_EQ(style.Common(), expectedStyle) << testing::PrintToString(bytes);
        ASSERT_EQ(style.Mixed(), mixed) << testing::PrintToString(bytes);
        // Whatever the mix, the text saved unchanged gives the bytes back (with a break
        // after the last line).
        SaveFileText(path, LoadFileText(path, &style), style);
        std::string kept = bytes.substr(0, bytes.find('\0'));
        if (!kept.empty() && kept.back() != '\r' && kept.back() != '\n')
            kept += style.Common() == LineBreak::Kind::CrLf ? "\r\n"
                    : style.Common() == LineBreak::Kind::Lf ? "\n"
                                                            : "\r";
        ASSERT_EQ(ReadBytes(path), kept) << testing::PrintToString(bytes);
    }
}

// A file of mixed line breaks, as a page edited on two systems has them: each line the
// rewrite left alone keeps its break, a changed line takes the break of the line it
// replaces, and a new line the most common break.
TEST(TextFile, MixedBreaksStayWithTheirLines) {
    struct Case {
        const char* name;
        std::string file;
        std::string (*edit)(std::string);
        std::string rewritten;
    };
    const Case cases[] = {
        {"UnchangedTextGivesTheBytesBack", "a\r\nb\nc\r\nd\n", [](std::string t) { return t; },
         "a\r\nb\nc\r\nd\n"},
        {"ChangedLineTakesTheBreakOfTheLineItReplaces", "<head>\r\n<body>\n<p>x\r\n</body>\n",
         [](std::string t) { return t.replace(t.find("<body>"), 6, "<body bgcolor=\"#FFFFFF\">"); },
         "<head>\r\n<body bgcolor=\"#FFFFFF\">\n<p>x\r\n</body>\n"},
        {"NewLinesTakeTheCommonBreak", "a\n<head>\r\nb\nc\n",
         [](std::string t) { return t.replace(t.find("<head>") + 6, 0, "\r\n<title>T</title>"); },
         "a\n<head>\r\n<title>T</title>\nb\nc\n"},
        {"RemovedLinesTakeTheirBreaksAlong", "a\r\nb\nc\r\nd\ne\r\n",
         [](std::string t) { return t.replace(t.find("b\r\n"), 3, ""); }, "a\r\nc\r\nd\ne\r\n"},
        {"ChangesInManyPlaces", "1\n2\r\n3\n4\r\n5\n6\r\n7\n",
         [](std::string t) {
             t.replace(t.find("2"), 1, "two");
             t.replace(t.find("4\r\n"), 3, "");
             return t.replace(t.find("6"), 1, "6\r\nsix");
         },
         "1\ntwo\r\n3\n5\n6\r\nsix\n7\n"},
        {"LastLineWithoutABreakGetsTheCommonOne", "a\r\nb\nc\nd", [](std::string t) { return t; },
         "a\r\nb\nc\nd\n"},
    };
    TempDir dir;
    const auto path = dir / "page.htm";
    for (const Case& c : cases) {
        WriteBytes(path, c.file);
        LineBreak style;
        const std::string text = LoadFileText(path, &style);
        EXPECT_TRUE(style.Mixed()) << c.name;
        SaveFileText(path, c.edit(text), style);
        EXPECT_EQ(ReadBytes(path), c.rewritten) << c.name;
        // A converted text's lines are new: they all take the common break.
        SaveFileText(path, c.edit(text), style.Plain());
        EXPECT_TRUE(HoldsText(path, c.edit(text), LineBreak(style.Common()))) << c.name;
    }
}

// On random files of mixed breaks and random edits of distinct lines: every line that the
// edit kept takes its own break back.
TEST(TextFile, MixedBreaksOfKeptLinesOnRandomEdits) {
    using Kind = LineBreak::Kind;
    std::mt19937 random(5);
    const std::string_view breaks[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 500; ++round) {
        const int lines = 2 + static_cast<int>(random() % 60);
        std::string bytes;
        std::vector<std::pair<std::string, Kind>> file;
        for (int i = 0; i < lines; ++i) {
            const auto kind = static_cast<Kind>(random() % 2 ? 1 : random() % 3);
            file.emplace_back("line " + std::to_string(i), kind);
            bytes += file.back().first;
            bytes += breaks[static_cast<int>(kind)];
        }
        LineBreak style;
        TextFromBytes(bytes, &style);
        if (!style.Mixed())
            continue;
        // The edit: lines dropped, changed and added; each kept line remembers its break.
        std::string text;
        std::vector<std::pair<std::string, std::optional<Kind>>> expected;
        int added = 0;
        for (const auto& [line, kind] : file) {
            switch (random() % 8) {
                case 0:
                    break;  // dropped
                case 1:
                    text += "changed " + line + "\r\n";
                    expected.emplace_back("changed " + line, std::nullopt);
                    break;
                case 2:
                    text += "added " + std::to_string(added++) + "\r\n";
                    expected.emplace_back("added", std::nullopt);
                    [[fallthrough]];
                default:
                    text += line + "\r\n";
                    expected.emplace_back(line, kind);
            }
        }
        const std::string written = [&] {
            TempDir dir;
            const auto path = dir / "f.txt";
            SaveFileText(path, text, style);
            return ReadBytes(path);
        }();
        // The lines written, each with its break.
        std::vector<std::pair<std::string, std::string_view>> got;
        for (std::size_t at = 0; at < written.size();) {
            const std::size_t stop = written.find_first_of("\r\n", at);
            ASSERT_NE(stop, std::string::npos);
            const std::string_view br = written.compare(stop, 2, "\r\n") == 0 ? "\r\n"
                                        : written[stop] == '\r'               ? "\r"
                                                                              : "\n";
            got.emplace_back(written.substr(at, stop - at), br);
            at = stop + br.size();
        }
        ASSERT_EQ(got.size(), expected.size()) << testing::PrintToString(written);
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (expected[i].second)
                ASSERT_EQ(got[i].second, breaks[static_cast<int>(*expected[i].second)])
                    << expected[i].first << " in " << testing::PrintToString(bytes) << " written "
                    << testing::PrintToString(written);
        }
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
