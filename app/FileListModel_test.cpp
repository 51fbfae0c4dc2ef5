// The file list's rows: sorting by text against CompareText on many rows that share long
// starts, letter case and characters of several bytes; check marks and selections follow
// their rows.
#include "app/FileListModel.h"
#include "core/CodePage.h"
#include "core/Search.h"

#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace qv {
namespace {

// Texts alike for long stretches, so that sorting has to look past the first bytes.
std::vector<std::string> AlikeTexts(std::mt19937& random, std::size_t count) {
    // The pieces mix letters in both cases, two-byte sequences, and \xFF, a byte that valid UTF-8
    // never contains, so sorting also has to order text that does not decode under Utf8.
    static const char* const kPieces[] = {
        "a",        "A", "b",    "B", "\xC3\xA9", "\xC3\x89",
        "\xC3\xA8", "z", "\xFF", "_", " ",        "long stretch alike "};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "/home/Shared Folder/";
        const std::size_t pieces = 1 + random() % 12;
        for (std::size_t p = 0; p < pieces; ++p)
            text += kPieces[random() % std::size(kPieces)];
        out.push_back(text + "/Name " + kPieces[random() % std::size(kPieces)] + ".txt");
    }
    return out;
}

// One code page to run the sort tests under; name becomes the end of the test's name, so it may
// hold only letters, digits and underscores.
struct SortCase {
    const char* name;
    CodePage codePage;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the bytes of the struct.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

// The code page is shared by the whole process, so each test sets its own and puts back the one it
// found; otherwise tests running later would compare text under the wrong one.
class FileListSort : public ::testing::TestWithParam<SortCase> {
  protected:
    void SetUp() override {
        saved_ = CurrentCodePage();
        SetCodePage(GetParam().codePage);
    }
    void TearDown() override { SetCodePage(saved_); }

  private:
    CodePage saved_{};
};

// Checks neighbouring rows only: if every pair is in order, the whole column is. Equal neighbours
// pass in both directions, since texts that differ only in case may compare as equal.
void ExpectSortedAsCompareText(const std::vector<std::string>& paths) {
    std::vector<FileListRow> rows;
    for (const auto& path : paths)
        rows.emplace_back(path, FoundFile{});
    FileListModel model;
    model.Fill(std::move(rows));
    // A multiset, because random texts can repeat: it shows that a sort neither loses a path nor
    // lists one twice, which the order check alone would miss.
    const std::multiset<std::string> given(paths.begin(), paths.end());
    for (int column : {FileListModel::PathColumn, FileListModel::NameColumn}) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "column " << column << (ascending ? " up" : " down"));
            // The model is not refilled between sorts, so each one starts from the order the last
            // one left.
            model.Sort(column, ascending);
            std::multiset<std::string> seen;
            for (int row = 0; row < model.rowCount(); ++row) {
                seen.insert(model.Row(row).path);
                if (row == 0)
                    continue;
                const int order = CompareText(model.Text(row - 1, column), model.Text(row, column));
                EXPECT_TRUE(ascending ? order <= 0 : order >= 0)
                    << model.Text(row - 1, column) << " | " << model.Text(row, column);
            }
            EXPECT_EQ(seen, given);
        }
    }
}

TEST_P(FileListSort, TextColumnsFollowCompareText) {
    // Every path shares the first byte of a two-byte letter; the letters differ in case only.
    ExpectSortedAsCompareText(
        {"/m/\xC3\x89"
         "b",
         "/m/\xC3\xA9"
         "a",
         "/m/\xC3\xA9"
         "c"});
    // Alike beyond the first bytes compared as numbers.
    ExpectSortedAsCompareText(
        {"/m/A name alike for thirty bytes: Z", "/m/a NAME ALIKE FOR THIRTY BYTES: y",
         "/m/a name alike for thirty bytes", "/m/A name alike for thirty bytes: x"});
    // A fixed seed gives the same texts in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ExpectSortedAsCompareText(AlikeTexts(random, 200));
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, FileListSort,
                         testing::Values(SortCase{"Utf8", CodePage::Utf8},
                                         SortCase{"Cp1252", CodePage::Cp1252}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows start as b, c, a, with c.txt unchecked and a.txt selected. Sorting by name gives a, b,
// c: the missing check mark moves from row 1 to row 2, and the selection from row 2 to row 0.
TEST(FileListModel, ChecksAndSelectionFollowTheirRowsThroughASort) {
    std::vector<FileListRow> rows;
    for (const char* path : {"/d/b.txt", "/d/c.txt", "/d/a.txt"})
        rows.emplace_back(path, FoundFile{});
    FileListModel model;
    model.Fill(std::move(rows));
    model.SetChecked(1, false);  // c.txt
    QItemSelectionModel selection(&model);
    selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.Sort(FileListModel::NameColumn, true);
    EXPECT_EQ(model.Row(0).path, "/d/a.txt");
    EXPECT_FALSE(model.Row(2).checked);
    EXPECT_EQ(model.CheckedPaths(), (std::vector<std::string>{"/d/a.txt", "/d/b.txt"}));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().front().row(), 0);

    // Before this only c.txt is unchecked, so inverting leaves it as the only checked row and the
    // one that RemoveUnchecked keeps.
    model.InvertChecks();
    EXPECT_EQ(model.CheckedPaths(), std::vector<std::string>{"/d/c.txt"});
    model.RemoveUnchecked();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.Text(0, FileListModel::NameColumn), "c.txt");
    // A default FoundFile gives the row the size -1, and the column shows that number as it is.
    EXPECT_EQ(model.Text(0, FileListModel::SizeColumn), "-1");
}

}  // namespace
}  // namespace qv
