// The quick info window. The table shows the listing tool's rows through a model that
// holds only their order: the rows never move while the listing adds to them, a finished
// row is put in its sorted place as it comes, and a header click sorts the order anew.
#include "tools/html/HTMLQInfoForm.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "gui/FormHelpers.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

constexpr int kListingDelayMs = 500;
constexpr int kDefaultWidth = 50;
constexpr int kShowRowsMs = 200;

QInfoColumn ColumnAt(int section) {
    return static_cast<QInfoColumn>(section + 1);
}

}  // namespace

// The listing tool of the window: it tells the window when a row is complete (also when
// its page could not be read, which ends the listing) and stores the column widths.
class THTMLQInfo1::Tool : public HtmlQInfo {
  public:
    void ProcessFile(const std::string& path, FileContext& ctx) override {
        try {
            HtmlQInfo::ProcessFile(path, ctx);
        } catch (...) {
            rowDone();
            throw;
        }
        rowDone();
    }
    void SaveOptions(IniFile& settings) const override {
        // A window closed before its listing began has no columns and writes nothing.
        for (std::size_t i = 0; i < widths.size(); ++i)
            settings.WriteInteger(kHtmlQInfoId, "Width" + std::to_string(i), widths[i]);
    }

    std::function<void()> rowDone;
    std::vector<int> widths;
};

class THTMLQInfo1::Model : public QAbstractTableModel {
  public:
    Model(const std::vector<QInfoRow>& rows, QObject* parent)
        : QAbstractTableModel(parent), rows_(rows) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(order_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(captions_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const QInfoRow& row = rows_[order_[static_cast<std::size_t>(index.row())]];
        return ToQString(CellText(row, ColumnAt(index.column())));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < captions_.size())
            return captions_[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Removes every row and column.
    void clear() {
        beginResetModel();
        order_.clear();
        captions_.clear();
        endResetModel();
    }
    void setColumns(const QStringList& captions) {
        beginInsertColumns({}, 0, static_cast<int>(captions.size()) - 1);
        captions_ = captions;
        endInsertColumns();
    }
    // The rows of the listing that are complete and not yet shown: each goes where the
    // sort state puts it, after the rows it compares equal to, as a sort of all rows would.
    void showFinishedRows(std::size_t finished, const QInfoSortState& state) {
        const auto before = [&](std::size_t a, std::size_t b) {
            const int order = CompareQInfoRows(rows_[a], rows_[b], state.column);
            return state.shownAscending ? order < 0 : order > 0;
        };
        for (std::size_t next = order_.size(); next < std::min(finished, rows_.size()); ++next) {
            const auto at = std::upper_bound(order_.begin(), order_.end(), next, before);
            const int position = static_cast<int>(at - order_.begin());
            beginInsertRows({}, position, position);
            order_.insert(at, next);
            endInsertRows();
        }
    }
    std::size_t shown() const { return order_.size(); }
    void sort(const QInfoSortState& state) {
        emit layoutAboutToBeChanged();
        order_ = QInfoOrder(rows_, order_.size(), state.column, state.shownAscending);
        emit layoutChanged();
    }

  private:
    const std::vector<QInfoRow>& rows_;
    std::vector<std::size_t> order_;  // indexes into rows_, in the table's order
    QStringList captions_;
};

QInfoSortState& THTMLQInfo1::SortState() {
    static QInfoSortState state;
    return state;
}

THTMLQInfo1::THTMLQInfo1(QWidget* parent) : ToolWindow(std::make_unique<Tool>(), parent) {
    setObjectName("HTMLQInfo1");
    setWindowTitle(QStringLiteral("HTML Quick Info"));
    setSizeGripEnabled(true);

    ListView1 = Named(new QTableView(this), "ListView1");
    model_ = new Model(listing().rows, this);
    ListView1->setModel(model_);
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setWordWrap(false);
    ListView1->setTabKeyNavigation(false);  // Tab leaves the table; arrows move in it
    NameAfter(ListView1, {this});           // the table is what the window shows
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 6);
    QHeaderView* header = ListView1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    connect(header, &QHeaderView::sectionClicked, this, &THTMLQInfo1::ListView1ColumnClick);

    // The frame's button and status line: the listing has neither a Process press nor a
    // Stop, so they stay hidden; only the progress bar shows.
    const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
    frame.process->hide();
    frame.process->setAutoDefault(false);  // Enter in the table presses nothing
    frame.status->hide();
    delete frame.row;  // nothing to undo: the listing changes no file
    ProgressBar1 = frame.progress;
    ProgressBar1->setFixedHeight(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ListView1, 1);
    layout->addWidget(ProgressBar1);
    resize(760, 420);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(kListingDelayMs);
    connect(Timer1, &QTimer::timeout, this, &THTMLQInfo1::Timer1Timer);
    listing().rowDone = [this] {
        // The table takes the finished rows a few times a second: a row shown at once
        // would have the table painted again for every page.
        ++finished_;
        if (sinceShown_.hasExpired(kShowRowsMs))
            ShowFinishedRows();
    };
    closeOnEscIn({ListView1});
}

THTMLQInfo1::~THTMLQInfo1() {
    // The model reads the tool's rows, which go before the window's children do.
    ListView1->setModel(nullptr);
    delete model_;
}

THTMLQInfo1::Tool& THTMLQInfo1::listing() {
    return static_cast<Tool&>(tool());
}

const std::vector<QInfoRow>& THTMLQInfo1::rows() {
    return listing().rows;
}

void THTMLQInfo1::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        Timer1->start();
    }
}

void THTMLQInfo1::Timer1Timer() {
    Timer1->stop();
    if (!isVisible() || running())
        return;
    model_->clear();
    listing().rows.clear();
    // The columns come before the working list is looked at: without pages the table
    // stays empty but has them.
    const IniFile languageFile = ReadLanguageFile(LanguageFile(CurrentLanguage));
    const IniFile settings(SettingsPath());
    QStringList captions;
    for (int i = 1; i <= kQInfoColumnCount; ++i)
        captions << ToQString(
            languageFile.ReadString(kHtmlQInfoId, "Caption" + std::to_string(i), "Untitled"));
    model_->setColumns(captions);
    fitColumns_ = true;
    for (int i = 0; i < kQInfoColumnCount; ++i) {
        const std::string key = "Width" + std::to_string(i);
        fitColumns_ = fitColumns_ && settings.ReadInteger(kHtmlQInfoId, key, -1) < 0;
        ListView1->setColumnWidth(i, settings.ReadInteger(kHtmlQInfoId, key, kDefaultWidth));
    }
    if (fitColumns_)
        FitColumns();
    ShowSortIndicator();
    finished_ = 0;
    sinceShown_.start();
    processClicked();
    ShowFinishedRows();
}

void THTMLQInfo1::ShowFinishedRows() {
    model_->showFinishedRows(finished_, SortState());
    sinceShown_.start();
    if (fitColumns_ && !running())
        FitColumns();
}

void THTMLQInfo1::ListView1ColumnClick(int section) {
    if (section < 0 || section >= kQInfoColumnCount)
        return;
    SortState().Click(ColumnAt(section));
    ShowFinishedRows();
    ListView1->clearSelection();
    model_->sort(SortState());
    ShowSortIndicator();
}

void THTMLQInfo1::ShowSortIndicator() {
    const QInfoSortState& state = SortState();
    QHeaderView* header = ListView1->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(static_cast<int>(state.column) - 1,
                             state.shownAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void THTMLQInfo1::FitColumns() {
    QHeaderView* header = ListView1->horizontalHeader();
    const int count = model_->columnCount();
    // Room for the sort indicator and the margins beside a caption.
    const int captionMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin) +
                              header->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    std::vector<int> least(count), need(count);
    int total = 0, spare = 0;
    for (int i = 0; i < count; ++i) {
        const QString caption = model_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        least[i] = header->fontMetrics().horizontalAdvance(caption) + captionMargin;
        need[i] =
            std::max(least[i], static_cast<QAbstractItemView*>(ListView1)->sizeHintForColumn(i));
        total += need[i];
        spare += need[i] - least[i];
    }
    const int room = ListView1->viewport()->width();
    if (total <= 0 || room <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        int width = need[i];
        if (total < room)
            width += static_cast<int>(qint64(room - total) * need[i] / total);
        else if (spare > 0)  // rounded up, so that the whole stays within the room
            width -= static_cast<int>(
                (qint64(need[i] - least[i]) * std::min(total - room, spare) + spare - 1) / spare);
        ListView1->setColumnWidth(i, std::max(width, least[i]));
    }
}

void THTMLQInfo1::collectOptions() {
    std::vector<int>& widths = listing().widths;
    widths.clear();
    for (int i = 0; i < model_->columnCount(); ++i)
        widths.push_back(ListView1->columnWidth(i));
}

void THTMLQInfo1::closeEvent(QCloseEvent* event) {
    Timer1->stop();
    // Closing during a long listing ends it after the page in hand, so the window goes at
    // once instead of when the last page has been read.
    if (running())
        processClicked();
    ToolWindow::closeEvent(event);
}

}  // namespace qv
