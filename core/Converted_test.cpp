// Where a converter's result goes: a new file that must not be the source under another
// name, or the source's place under the new extension.
#include "core/Converted.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace qv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Runs SaveConverted on real files in a temporary folder and keeps what it reported. The text ends
// in CR LF but the style is Lf, so a file that was written holds "converted\n".
class ConvertedTest : public ::testing::Test {
  protected:
    void Save(const std::filesystem::path& source, bool newFile) {
        // The context lasts for one call but fills the fixture's output and failures, which
        // therefore add up over several calls; leftAlone is copied out before the context goes.
        FileContext ctx(run, texts, false, output, failures);
        SaveConverted(source.string(), "converted\r\n", LineBreak::Lf, {".txt", newFile, false},
                      ctx);
        leftAlone = ctx.leftAlone;
    }
    TempDir dir;
    RunControl run;
    LanguageTexts texts;
    std::vector<std::string> selected, output, failures;
    bool leftAlone = false;
};

TEST_F(ConvertedTest, ANewFileThatIsTheSourceUnderAnotherNameIsLeftAlone) {
    const auto page = dir / "p.htm";
    const auto text = dir / "p.txt";
    // Each row makes p.txt something that a plain write would follow back to the source, or a
    // pipe. The lambdas capture nothing, so they convert to the plain function pointer.
    const struct {
        const char* name;
        void (*make)(const std::filesystem::path& page, const std::filesystem::path& text);
    } rows[] = {
        {"text is a link to the page",
         [](const auto&, const auto& t) { std::filesystem::create_symlink("p.htm", t); }},
        {"text is a hard link of the page",
         [](const auto& p, const auto& t) { std::filesystem::create_hard_link(p, t); }},
        {"page is a link to the text",
         [](const auto& p, const auto& t) {
             // Here the source is itself the link: its bytes move to p.txt, and p.htm then only
             // leads there.
             std::filesystem::rename(p, t);
             std::filesystem::create_symlink("p.txt", p);
         }},
        {"text is a pipe", [](const auto&, const auto& t) { ::mkfifo(t.c_str(), 0644); }},
    };
    for (const auto& r : rows) {
        WriteBytes(page, "<p>page</p>\n");
        r.make(page, text);
        failures.clear();
        output.clear();
        Save(page, true);
        EXPECT_EQ(ReadBytes(page), "<p>page</p>\n") << r.name;
        // The list holds the source's path alone, not the reason given with it.
        EXPECT_EQ(failures, std::vector<std::string>{page.string()}) << r.name;
        EXPECT_TRUE(output.empty()) << r.name;
        // Removing a link takes the link, not the file it leads to. Both names must be free again,
        // or making the next row's link would fail.
        std::filesystem::remove(text);
        std::filesystem::remove(page);
    }
}

TEST_F(ConvertedTest, InPlaceTheResultTakesTheNewNameAndTheSourceGoes) {
    const auto page = dir / "p.htm";
    WriteBytes(page, "<p>page</p>\n");
    // A mode that new files do not usually get, so finding it on p.txt shows that it was carried
    // over from the source.
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    Save(page, false);
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_EQ(ReadBytes(dir / "p.txt"), "converted\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "p.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(output, std::vector<std::string>{(dir / "p.txt").string()});
    EXPECT_TRUE(failures.empty());
}

TEST_F(ConvertedTest, InPlaceWithTheNewNameTakenTheSourceIsReplacedAndCounted) {
    const auto page = dir / "p.htm";
    WriteBytes(page, "<p>page</p>\n");
    WriteBytes(dir / "p.txt", "someone else's");
    Save(page, false);
    // The result is not lost: it stands under the old name, and the source is counted as a failure
    // all the same.
    EXPECT_EQ(ReadBytes(page), "converted\n");
    EXPECT_EQ(ReadBytes(dir / "p.txt"), "someone else's");
    EXPECT_EQ(failures, std::vector<std::string>{page.string()});
}

TEST_F(ConvertedTest, InPlaceALinkIsLeftAlone) {
    const auto real = dir / "real.htm";
    const auto link = dir / "link.htm";
    WriteBytes(real, "<p>page</p>\n");
    std::filesystem::create_symlink("real.htm", link);
    Save(link, false);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "<p>page</p>\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "link.txt"));
    // A link passed over is marked by this flag and is not a failure.
    EXPECT_TRUE(leftAlone);
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace qv
