// The rows behind the main window's file list: four column texts and a check mark per
// file. A model rather than widget items, so that a search finding a million files
// stays quick to fill and to scroll.
#pragma once

#include <QAbstractTableModel>

#include <array>
#include <string>
#include <vector>

namespace qv {

struct FileListRow {
    // Full path, name, size in bytes, date of last change (code-page texts).
    std::array<std::string, 4> texts;
    bool checked = true;
};

class FileListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kColumns = 4;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetHeaders(const std::array<QString, kColumns>& headers);
    const QString& Header(int column) const { return headers_.at(column); }

    const std::vector<FileListRow>& Rows() const { return rows_; }
    void Clear();
    void Append(std::vector<FileListRow> rows);
    void SetChecked(int row, bool checked);

  private:
    std::vector<FileListRow> rows_;
    std::array<QString, kColumns> headers_;
};

}  // namespace qv
