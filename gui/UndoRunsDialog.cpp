#include "gui/UndoRunsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/BatchReport.h"
#include "core/UndoRun.h"
#include "gui/FormHelpers.h"
#include "gui/MessageBoxes.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {

UndoRunsDialog::UndoRunsDialog(UndoPolicy policy, const QString& title, QWidget* parent)
    : QDialog(parent), policy_(std::move(policy)) {
    setObjectName(QStringLiteral("UndoRuns"));
    setWindowTitle(title);
    list_ = Named(new QTreeWidget(this), "RunList");
    list_->setRootIsDecorated(false);
    QStringList columns;
    for (const std::string* column :
         {&CurrentTexts.runColumn1, &CurrentTexts.runColumn2, &CurrentTexts.runColumn3,
          &CurrentTexts.runColumn4, &CurrentTexts.runColumn5})
        columns << ToQString(*column);
    list_->setHeaderLabels(columns);
    list_->setAccessibleName(title);
    undo_ = Named(new QPushButton(ToQString(CurrentTexts.undoThis), this), "UndoThis");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(undo_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(undo_, &QPushButton::clicked, this, &UndoRunsDialog::undoSelected);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &UndoRunsDialog::undoSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(640, 320);
    fill();
}

void UndoRunsDialog::fill() {
    list_->clear();
    for (const KeptRun& run : KeptRuns(policy_)) {
        std::string tool = run.tool;
        if (!run.undoneBy.empty())
            tool += " (" + CurrentTexts.undoneMark + ")";
        auto* item = new QTreeWidgetItem(
            list_, {ToQString(run.name), ToQString(RunTimeText(run.time)), ToQString(tool),
                    QString::number(run.files), ToQString(SpaceText(run.bytes))});
        item->setData(0, Qt::UserRole, ToQString(run.name));
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    undo_->setEnabled(list_->topLevelItemCount() > 0);
    if (list_->topLevelItemCount() == 0) {
        auto* none = new QTreeWidgetItem(list_, {ToQString(CurrentTexts.noRunsKept)});
        none->setFlags(Qt::NoItemFlags);
    }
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
    fill();
}

}  // namespace qv
