#include "app/FileListModel.h"

#include "core/CodePage.h"
#include "core/Search.h"
#include "core/ShortDate.h"
#include "i18n/QtText.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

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
    const FileListRow& r = Row(row);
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
        return Row(index.row()).checked ? Qt::Checked : Qt::Unchecked;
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

const FileListRow& FileListModel::Row(int row) const {
    return rows_[order_.at(static_cast<std::size_t>(row))];
}

void FileListModel::SetHeaders(const std::array<QString, kColumns>& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void FileListModel::Clear() {
    beginResetModel();
    rows_ = {};
    order_ = {};
    endResetModel();
}

void FileListModel::Fill(std::vector<FileListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    endResetModel();
}

void FileListModel::SetChecked(int row, bool checked) {
    FileListRow& r = rows_[order_.at(static_cast<std::size_t>(row))];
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
    std::vector<FileListRow> kept;
    for (std::uint32_t i : order_) {
        if (rows_[i].checked)
            kept.push_back(std::move(rows_[i]));
    }
    rows_ = std::move(kept);
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0u);
    endResetModel();
}

namespace {

// The order of rows sorted by a number: the keys are taken once, not at every comparison.
template <class KeyOf>
std::vector<std::uint32_t> NumberOrder(const std::vector<FileListRow>& rows, bool ascending,
                                       KeyOf keyOf) {
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
    keyed.reserve(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        keyed.emplace_back(keyOf(rows[i]), i);
    if (ascending)
        std::sort(keyed.begin(), keyed.end());
    else
        std::sort(keyed.begin(), keyed.end(), std::greater<>());
    std::vector<std::uint32_t> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}

// A row's place in a sort by text: the first 24 bytes of its key (CompareKey) after the
// part all texts share, as three numbers, so that most comparisons read nothing else.
struct TextKey {
    std::uint64_t head[3];
    std::uint32_t row;
};

// The order of rows sorted by a text, letter case ignored. What all texts share at their
// start (the folder searched, as a rule) is skipped; rows whose next key bytes are alike
// are compared by their whole keys.
template <class TextOf>
std::vector<std::uint32_t> TextOrder(const std::vector<FileListRow>& rows, bool ascending,
                                     TextOf textOf) {
    const std::string_view first = textOf(rows.front());
    std::size_t shared = first.size();
    for (const FileListRow& r : rows) {
        const std::string_view text = textOf(r).substr(0, shared);
        shared = static_cast<std::size_t>(
            std::mismatch(text.begin(), text.end(), first.begin()).first - text.begin());
    }
    // Back to the start of a character, so the rest of each text folds as it would whole.
    while (shared > 0 && shared < first.size() &&
           (static_cast<unsigned char>(first[shared]) & 0xC0) == 0x80)
        --shared;

    std::vector<TextKey> keys(rows.size());
    std::string key;
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        // 24 characters give at least 24 key bytes; a character cut at the end of the 96
        // bytes taken lies beyond them.
        key.clear();
        AppendCompareKey(key, textOf(rows[i]).substr(shared, 96));
        TextKey& k = keys[i];
        k = {{0, 0, 0}, i};
        // Keys hold no zero byte, so padding a short key with zeros keeps the order.
        for (std::size_t b = 0; b < 24; ++b) {
            k.head[b / 8] =
                (k.head[b / 8] << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
        }
    }
    std::string restA, restB;
    auto less = [&](const TextKey& a, const TextKey& b) {
        for (int h = 0; h < 3; ++h) {
            if (a.head[h] != b.head[h])
                return a.head[h] < b.head[h];
        }
        restA.clear();
        restB.clear();
        AppendCompareKey(restA, textOf(rows[a.row]).substr(shared));
        AppendCompareKey(restB, textOf(rows[b.row]).substr(shared));
        return restA < restB;
    };
    if (ascending)
        std::sort(keys.begin(), keys.end(), less);
    else
        std::sort(keys.begin(), keys.end(),
                  [&less](const TextKey& a, const TextKey& b) { return less(b, a); });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const TextKey& k : keys)
        order.push_back(k.row);
    return order;
}

}  // namespace

void FileListModel::Sort(int column, bool ascending) {
    if (rows_.empty())
        return;
    std::vector<std::uint32_t> order;
    switch (column) {
        case PathColumn:
            order = TextOrder(rows_, ascending,
                              [](const FileListRow& r) { return std::string_view(r.path); });
            break;
        case NameColumn:
            order = TextOrder(rows_, ascending, [](const FileListRow& r) { return r.Name(); });
            break;
        case SizeColumn:
            order = NumberOrder(rows_, ascending, [](const FileListRow& r) { return r.size; });
            break;
        case DateColumn:
            // A row without a date sorts before every dated one.
            order = NumberOrder(rows_, ascending, [](const FileListRow& r) {
                return r.changed ? static_cast<std::int64_t>(*r.changed)
                                 : std::numeric_limits<std::int64_t>::min();
            });
            break;
        default:
            return;
    }

    // The rows stay where they are; only the list's order changes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    if (!persistent.isEmpty()) {
        std::vector<std::uint32_t> position(order.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            position[order[i]] = i;
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (const QModelIndex& old : persistent) {
            const std::uint32_t row = order_[static_cast<std::size_t>(old.row())];
            moved.append(index(static_cast<int>(position[row]), old.column()));
        }
        changePersistentIndexList(persistent, moved);
    }
    order_ = std::move(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<std::string> FileListModel::CheckedPaths() const {
    std::vector<std::string> out;
    for (std::uint32_t i : order_) {
        const FileListRow& r = rows_[i];
        if (r.checked)
            out.push_back(r.path);
    }
    return out;
}

}  // namespace qv
