#include "app/FileListModel.h"

#include "app/QtText.h"
#include "core/CodePage.h"
#include "core/Search.h"
#include "core/ShortDate.h"

#include <algorithm>
#include <limits>

namespace qv {

FileListRow::FileListRow(std::string foundPath, const FoundFile& facts)
    : path(std::move(foundPath)), size(facts.size), changed(facts.changed) {
    const auto slash = path.rfind('/');
    nameStart = slash == std::string::npos ? 0 : static_cast<std::uint32_t>(slash + 1);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

std::string FileListModel::Text(int row, int column) const {
    const FileListRow& r = rows_.at(static_cast<std::size_t>(row));
    switch (column) {
        case PathColumn:
            return r.path;
        case NameColumn:
            return std::string(r.Name());
        case SizeColumn:
            return std::to_string(r.size);
        case DateColumn:
            return r.changed ? ShortDateString(*r.changed) : std::string();
        default:
            return {};
    }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return ToQString(Text(index.row(), index.column()));
    if (role == Qt::CheckStateRole && index.column() == PathColumn)
        return rows_[static_cast<std::size_t>(index.row())].checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != PathColumn || role != Qt::CheckStateRole)
        return false;
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == PathColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kColumns)
        return headers_[static_cast<std::size_t>(section)];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FileListModel::SetHeaders(const std::array<QString, kColumns>& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void FileListModel::Clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

void FileListModel::Fill(std::vector<FileListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FileListModel::SetChecked(int row, bool checked) {
    auto& r = rows_.at(static_cast<std::size_t>(row));
    if (r.checked == checked)
        return;
    r.checked = checked;
    const QModelIndex i = index(row, PathColumn);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// One signal for a change of many check marks: per-row signals would cost more than the
// change itself on a long list.
void FileListModel::ChecksChanged() {
    if (rows_.empty())
        return;
    emit dataChanged(index(0, PathColumn), index(rowCount() - 1, PathColumn), {Qt::CheckStateRole});
}

void FileListModel::CheckAll(bool checked) {
    for (auto& r : rows_)
        r.checked = checked;
    ChecksChanged();
}

void FileListModel::InvertChecks() {
    for (auto& r : rows_)
        r.checked = !r.checked;
    ChecksChanged();
}

void FileListModel::CheckNamesContaining(std::string_view text) {
    for (auto& r : rows_)
        r.checked = ContainsText(r.Name(), text);
    ChecksChanged();
}

void FileListModel::RemoveUnchecked() {
    beginResetModel();
    std::erase_if(rows_, [](const FileListRow& r) { return !r.checked; });
    endResetModel();
}

namespace {

// The order of the rows sorted by keys[row]: each key is computed once, not at every
// comparison, which is what keeps a million rows quick.
template <class Key>
std::vector<std::uint32_t> SortedOrder(std::vector<std::pair<Key, std::uint32_t>> keyed,
                                       bool ascending) {
    if (ascending) {
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    std::vector<std::uint32_t> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}

template <class KeyOf>
auto KeyedRows(const std::vector<FileListRow>& rows, KeyOf keyOf) {
    std::vector<std::pair<decltype(keyOf(rows.front())), std::uint32_t>> keyed;
    keyed.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(keyOf(rows[i]), i);
    return keyed;
}

}  // namespace

void FileListModel::Sort(int column, bool ascending) {
    if (rows_.empty())
        return;
    std::vector<std::uint32_t> order;
    switch (column) {
        case PathColumn:
            order = SortedOrder(
                KeyedRows(rows_, [](const FileListRow& r) { return CompareKey(r.path); }),
                ascending);
            break;
        case NameColumn:
            order = SortedOrder(
                KeyedRows(rows_, [](const FileListRow& r) { return CompareKey(r.Name()); }),
                ascending);
            break;
        case SizeColumn:
            order = SortedOrder(KeyedRows(rows_, [](const FileListRow& r) { return r.size; }),
                                ascending);
            break;
        case DateColumn:
            // A row without a date sorts before every dated one.
            order = SortedOrder(KeyedRows(rows_,
                                          [](const FileListRow& r) {
                                              return r.changed
                                                         ? static_cast<std::int64_t>(*r.changed)
                                                         : std::numeric_limits<std::int64_t>::min();
                                          }),
                                ascending);
            break;
        default:
            return;
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<FileListRow> sorted;
    sorted.reserve(rows_.size());
    for (std::uint32_t from : order)
        sorted.push_back(std::move(rows_[from]));
    rows_ = std::move(sorted);

    const QModelIndexList persistent = persistentIndexList();
    if (!persistent.isEmpty()) {
        std::vector<std::uint32_t> newRow(order.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            newRow[order[i]] = i;
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex& old : persistent) {
            moved.append(
                index(static_cast<int>(newRow[static_cast<std::size_t>(old.row())]), old.column()));
        }
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<std::string> FileListModel::CheckedPaths() const {
    std::vector<std::string> out;
    for (const auto& r : rows_) {
        if (r.checked)
            out.push_back(r.path);
    }
    return out;
}

}  // namespace qv
