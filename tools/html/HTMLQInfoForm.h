// The window "HTML Quick Info": a table of the selected pages' titles and meta tags, listed
// by itself half a second after the window opens and sorted by a click on a column header.
#pragma once

#include <QElapsedTimer>

#include "gui/ToolWindow.h"
#include "tools/html/htmlqinfo.h"

class QProgressBar;
class QTableView;
class QTimer;

namespace qv {

class THTMLQInfo1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit THTMLQInfo1(QWidget* parent = nullptr);
    ~THTMLQInfo1() override;

    // The table's sort state, shared by every opening of the window while the program runs.
    static QInfoSortState& SortState();

    // The rows of the listing, in the order they were read.
    const std::vector<QInfoRow>& rows();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void collectOptions() override;

  private:
    class Tool;
    class Model;
    Tool& listing();
    void Timer1Timer();
    void ListView1ColumnClick(int section);
    void ShowSortIndicator();
    // Puts the rows finished since the last call into the table.
    void ShowFinishedRows();
    // Without stored widths: each column as wide as its caption and cells need, the whole
    // spread over the table's width (narrowed toward the captions when it is too little).
    void FitColumns();

    QTableView* ListView1;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;
    Model* model_;
    bool shown_ = false;
    bool fitColumns_ = false;   // no column width is stored
    std::size_t finished_ = 0;  // rows of the listing that are complete
    QElapsedTimer sinceShown_;  // since finished rows were last put into the table
};

}  // namespace qv
