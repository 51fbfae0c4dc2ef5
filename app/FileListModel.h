// The rows behind the main window's file list: a found file with its check mark. A model
// rather than widget items, so that a search finding a million files stays quick to fill,
// to sort and to check; the column texts are made only for the rows that are shown.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct FoundFile;

struct FileListRow {
    std::string path;                    // as the search found it (code-page text)
    std::int64_t size = -1;              // -1 when the file could not be opened for reading
    std::optional<std::time_t> changed;  // last change; the date column shows its day
    std::uint32_t nameStart = 0;         // where the name begins in path
    bool checked = true;

    FileListRow() = default;
    FileListRow(std::string foundPath, const FoundFile& facts);
    std::string_view Name() const { return std::string_view(path).substr(nameStart); }
};

class FileListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kColumns = 4;
    enum Column { PathColumn, NameColumn, SizeColumn, DateColumn };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeaders(const std::array<QString, kColumns>& headers);
    const QString& Header(int column) const { return headers_.at(column); }

    // A row by its place in the list, and all rows in list order.
    const FileListRow& Row(int row) const;
    auto Rows() const {
        return order_ | std::views::transform(
                            [this](std::uint32_t i) -> const FileListRow& { return rows_[i]; });
    }
    // The text a column shows for a row: path, name, size in bytes, short date.
    std::string Text(int row, int column) const;

    void Clear();
    // Replaces every row (one reset, however many rows).
    void Fill(std::vector<FileListRow> rows);
    void SetChecked(int row, bool checked);
    void CheckAll(bool checked);
    void InvertChecks();
    // Checks the rows whose name contains the text (letter case ignored), unchecks the rest.
    void CheckNamesContaining(std::string_view text);
    void RemoveUnchecked();
    // Sorts by a column: paths and names ignoring letter case, sizes as numbers, dates by
    // the time of the last change. Selections and the current row follow their rows.
    void Sort(int column, bool ascending);

    // The paths of the checked rows in list order.
    std::vector<std::string> CheckedPaths() const;

  private:
    void ChecksChanged();

    // The rows in the order they were found, and the list's order of them: sorting a
    // million rows then moves four bytes per row rather than the rows.
    std::vector<FileListRow> rows_;
    std::vector<std::uint32_t> order_;
    std::array<QString, kColumns> headers_;
};

}  // namespace qv
