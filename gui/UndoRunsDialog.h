// The list of the runs kept for undo, from the main window's menu: each run with its time,
// tool, files and space, and a button that undoes the one selected.
#pragma once

#include <QDialog>

#include "core/Undo.h"

class QPushButton;
class QTreeWidget;

namespace qv {

class UndoRunsDialog : public QDialog {
    Q_OBJECT
  public:
    // title: the window's, which also names the list for screen readers.
    UndoRunsDialog(UndoPolicy policy, const QString& title, QWidget* parent = nullptr);

    // Undoes the selected run and shows what the undo did.
    void undoSelected();

  private:
    void fill();

    UndoPolicy policy_;
    QTreeWidget* list_;
    QPushButton* undo_;
};

}  // namespace qv
