// The list of the runs kept for undo, from the main window's menu: each run with its time,
// tool, files and space, newest first, and a button that undoes the one selected. The list
// can be narrowed to the runs of one tool, and to the runs that changed a file under a
// folder.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Undo.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qv {

class UndoRunsDialog : public QDialog {
    Q_OBJECT
  public:
    // A tool's caption, by the id its runs carry; empty for a tool it does not know (its id
    // is shown then).
    using ToolCaption = std::function<QString(const std::string& id)>;

    // title: the window's, which also names the list for screen readers.
    UndoRunsDialog(UndoPolicy policy, const QString& title, ToolCaption caption = {},
                   QWidget* parent = nullptr);

    // Undoes the selected run and shows what the undo did.
    void undoSelected();

  private:
    // Reads the kept runs and the tools among them, then shows them.
    void fill();
    // Shows the runs the filters let through.
    void showRuns();
    // What the tool column and the tool choice call the run's tool; key: the choice entry
    // the run belongs to (its tool's id, or one entry for all the undo runs).
    QString toolText(const KeptRun& run) const;
    static std::string toolKey(const KeptRun& run);
    // The folders the run changed, read once.
    const std::vector<std::string>& foldersOf(const std::string& run);

    UndoPolicy policy_;
    ToolCaption caption_;
    std::vector<KeptRun> runs_;
    std::map<std::string, std::vector<std::string>> folders_;
    QComboBox* tool_;
    QLineEdit* folder_;
    QTreeWidget* list_;
    QPushButton* undo_;
};

}  // namespace qv
