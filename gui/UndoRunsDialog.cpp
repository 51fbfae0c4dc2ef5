/*
 * Shows the kept undo runs in a filtered list and undoes the one selected. Data flows one way:
 * fill() reads the runs into runs_ and rebuilds the tool choice, then showRuns() rebuilds the rows
 * from runs_ and both filters. A filter change runs showRuns() alone, so it works on the runs
 * already read. After an undo, fill() runs again, because the set of runs and their marks may have
 * changed.
 */
#include "gui/UndoRunsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <set>

#include "core/BatchReport.h"
#include "core/UndoRun.h"
#include "gui/FormHelpers.h"
#include "gui/MessageBoxes.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {

namespace {

// Tested at the start of a run's tool, and also the key of the one choice entry for all undo runs.
// toolText() cuts it off by its length of 5, so the two must change together.
constexpr const char* kUndoPrefix = "undo ";

// The folder typed, as the journals name folders: absolute and through no symbolic link
// ("~" is the home folder); empty when nothing is typed.
std::string FolderTyped(QString text) {
    text = text.trimmed();
    // Only a lone "~" or a leading "~/" is expanded: "~/pics" becomes the home path plus "/pics",
    // while "~pics" stays as typed.
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    if (text.isEmpty())
        return {};
    std::error_code ec;
    const std::filesystem::path typed(FromQString(text));
    // The weak form accepts a path whose last parts do not exist, as happens while the user is
    // still typing. With ec it reports a failure instead of throwing, and the text typed is then
    // used as it is.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(typed, ec);
    return (ec ? typed : resolved).string();
}

}  // namespace

UndoRunsDialog::UndoRunsDialog(UndoPolicy policy, const QString& title, ToolCaption caption,
                               QWidget* parent)
    : QDialog(parent), policy_(std::move(policy)), caption_(std::move(caption)) {
    setObjectName(QStringLiteral("UndoRuns"));
    setWindowTitle(title);
    tool_ = Named(new QComboBox(this), "RunTool");
    auto* toolLabel =
        Named(new QLabel(ToQString(CurrentTexts.runToolFilter), this), "RunToolLabel");
    toolLabel->setBuddy(tool_);
    folder_ = Named(new QLineEdit(this), "RunFolder");
    folder_->setClearButtonEnabled(true);
    folder_->setToolTip(ToQString(CurrentTexts.runFolderHint));
    auto* folderLabel =
        Named(new QLabel(ToQString(CurrentTexts.runFolderFilter), this), "RunFolderLabel");
    folderLabel->setBuddy(folder_);
    list_ = Named(new QTreeWidget(this), "RunList");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    QStringList columns;
    for (const std::string* column :
         {&CurrentTexts.runColumn1, &CurrentTexts.runColumn2, &CurrentTexts.runColumn3,
          &CurrentTexts.runColumn4, &CurrentTexts.runColumn5})
        columns << ToQString(*column);
    list_->setHeaderLabels(columns);
    list_->setAccessibleName(title);
    undo_ = Named(new QPushButton(ToQString(CurrentTexts.undoThis), this), "UndoThis");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(ToQString(CurrentTexts.close));
    buttons->addButton(undo_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(undo_, &QPushButton::clicked, this, &UndoRunsDialog::undoSelected);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &UndoRunsDialog::undoSelected);
    connect(tool_, &QComboBox::currentIndexChanged, this, &UndoRunsDialog::showRuns);
    connect(folder_, &QLineEdit::textChanged, this, &UndoRunsDialog::showRuns);
    auto* filters = new QGridLayout;
    filters->addWidget(toolLabel, 0, 0);
    filters->addWidget(tool_, 0, 1);
    filters->addWidget(folderLabel, 0, 2);
    filters->addWidget(folder_, 0, 3);
    filters->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(720, 400);
    // Comes last, since it uses the widgets made above.
    fill();
}

std::string UndoRunsDialog::toolKey(const KeptRun& run) {
    // rfind from position 0 matches at the start only: "undo resize" gives "undo ", "resize" gives
    // itself.
    return run.tool.rfind(kUndoPrefix, 0) == 0 ? kUndoPrefix : run.tool;
}

QString UndoRunsDialog::toolText(const KeptRun& run) const {
    if (run.tool.rfind(kUndoPrefix, 0) == 0)
        return ToQString(CurrentTexts.undoOf)
            .replace(QLatin1String("%s"), ToQString(run.tool.substr(5)));
    QString text = caption_ ? caption_(run.tool) : QString();
    return text.isEmpty() ? ToQString(run.tool) : text;
}

// The map keeps its entries across calls of fill(), and its references stay valid when further
// runs are added.
const std::vector<std::string>& UndoRunsDialog::foldersOf(const std::string& run) {
    auto known = folders_.find(run);
    if (known == folders_.end())
        known = folders_.emplace(run, RunFolders(policy_, run)).first;
    return known->second;
}

void UndoRunsDialog::fill() {
    runs_ = KeptRuns(policy_);
    // The tools among the runs, by their captions; the choice made stays while its tool
    // has runs.
    const QString chosen = tool_->currentData().toString();
    // Keyed by caption, so the choice is sorted by what the user reads.
    std::map<QString, std::string> tools;
    std::set<std::string> seen;
    for (const KeptRun& run : runs_) {
        const std::string key = toolKey(run);
        if (seen.insert(key).second)
            tools.emplace(key == kUndoPrefix ? ToQString(CurrentTexts.undoRuns) : toolText(run),
                          key);
    }
    {
        // Refilling would otherwise emit currentIndexChanged and run showRuns() on a half-built
        // choice; it is called once below instead.
        const QSignalBlocker quiet(tool_);
        tool_->clear();
        tool_->addItem(ToQString(CurrentTexts.allTools), QString());
        for (const auto& [text, key] : tools)
            tool_->addItem(text, ToQString(key));
        // findData gives -1 when the chosen tool has no runs left; max turns that into 0, the
        // entry for all tools.
        tool_->setCurrentIndex(std::max(0, tool_->findData(chosen)));
    }
    showRuns();
}

void UndoRunsDialog::showRuns() {
    const std::string tool = FromQString(tool_->currentData().toString());
    const std::string folder = FolderTyped(folder_->text());
    list_->setUpdatesEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (const KeptRun& run : runs_) {
        // The folder test comes second, so a run's folders are read only if a folder is typed and
        // the tool matches.
        if ((!tool.empty() && toolKey(run) != tool) ||
            (!folder.empty() && !ChangedUnder(foldersOf(run.name), folder)))
            continue;
        QString toolColumn = toolText(run);
        if (!run.undoneBy.empty())
            toolColumn += QStringLiteral(" (") + ToQString(CurrentTexts.undoneMark) + ')';
        auto* item =
            new QTreeWidgetItem({ToQString(run.name), ToQString(RunTimeText(run.time)), toolColumn,
                                 QString::number(run.files), ToQString(SpaceText(run.bytes))});
        // undoSelected() finds the run by this name.
        item->setData(0, Qt::UserRole, ToQString(run.name));
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
    if (items.isEmpty()) {
        // This row carries no run name and is not added to items, so the button below is disabled
        // and undoSelected() ignores the row.
        auto* none = new QTreeWidgetItem(
            list_, {ToQString(runs_.empty() ? CurrentTexts.noRunsKept : CurrentTexts.noRunsMatch)});
        none->setFlags(Qt::NoItemFlags);
        none->setFirstColumnSpanned(true);
    } else {
        for (int c = 0; c < list_->columnCount(); ++c)
            list_->resizeColumnToContents(c);
        list_->setCurrentItem(items.front());
    }
    undo_->setEnabled(!items.isEmpty());
    list_->setUpdatesEnabled(true);
}

void UndoRunsDialog::undoSelected() {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item || item->data(0, Qt::UserRole).toString().isEmpty())
        return;
    const UndoResult result =
        UndoKeptRun(policy_, FromQString(item->data(0, Qt::UserRole).toString()));
    std::string message = UndoneLine(result, CurrentTexts);
    if (const std::string more = UndoMessage(result); !more.empty())
        message += "\n" + more;
    ShowMessageBox(this, ToQString(CurrentTexts.information), ToQString(message));
    // Deletes the rows, so item must not be used after this.
    fill();
}

}  // namespace qv
