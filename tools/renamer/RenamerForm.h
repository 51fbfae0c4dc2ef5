// The window "Renamer": the template with its code labels, the number, delimiter, line,
// extension and case options, a live preview of the names a run would give, and Undo of
// the last run.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>

#include <atomic>
#include <memory>

#include "gui/ToolWindow.h"
#include "tools/renamer/Renamer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QThreadPool;
class QTimer;

namespace qv {

// A label that appends its placeholder code to the template when clicked.
class CodeLabel : public QLabel {
    Q_OBJECT
  public:
    CodeLabel(const QString& caption, QString code, QWidget* parent);
    const QString& code() const { return code_; }

  signals:
    void clicked(const QString& code);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QString code_;
};

// The preview's rows: each planned rename, its current name and its new name. Files of
// several folders show their current name with the path from the folder they all lie in
// ("more/about.htm"); files of one folder show their names alone.
class RenamePreviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void setPlan(std::vector<PlannedAction> plan);
    const std::vector<PlannedAction>& plan() const { return plan_; }
    void setHeaders(const QString& current, const QString& renamed);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<PlannedAction> plan_;
    std::size_t commonFolder_ = 0;  // the length of the folder all the files lie in
    QString headers_[2];
};

class TRenamer1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit TRenamer1(QWidget* parent = nullptr);
    ~TRenamer1() override;

    RenamerOptions& options() { return static_cast<Renamer&>(tool()).options; }
    Renamer& renamer() { return static_cast<Renamer&>(tool()); }
    void applyLanguage() override;

    const RenamePreviewModel& preview() const { return *previewModel_; }
    // Whether a preview is being computed or waits for the pause in typing to end.
    bool previewPending() const;

  public slots:
    // Computes the preview again after a short pause (options changed, files renamed).
    void schedulePreview();
    // Takes back the renames of the last run.
    void undoClicked();

  signals:
    // A new preview is shown (or its error, when the options cannot give one).
    void previewShown();

  protected:
    void showEvent(QShowEvent* event) override;
    void runStarting() override;
    void runEnded(const BatchResult& result) override;

  private:
    struct PreviewJob;
    void startPreview();
    void showPreview(const std::shared_ptr<PreviewJob>& job);
    // "With zeroes": the start number padded to the width sample's length.
    void padStartNumber();
    void zeroesClicked(bool on);
    // Of the three case options only the one just checked stays on.
    void caseClicked(QCheckBox* box, bool on);

    QLabel* Label1;
    QLineEdit* Edit1;  // the template
    CodeLabel *Label2, *Label4, *Label5, *Label7, *Label12, *Label23;
    QLineEdit* Edit2;  // start number: digits only
    QLabel* Label6;
    QLineEdit* Edit3;  // width sample: digits only
    QCheckBox* CheckBox1;
    QPlainTextEdit *Edit4, *Edit5, *Memo1, *Memo2;
    QLabel *Label8, *Label13;
    QSpinBox* SpinEdit2;  // line number
    QGroupBox* GroupBox1;
    CodeLabel *Label15, *Label16, *Label17, *Label18, *Label19, *Label20, *Label11;
    QCheckBox* CheckBox6;
    QGroupBox* GroupBox2;
    QLabel *Label9, *Label10;
    QLineEdit *Edit6, *Edit7;
    QGroupBox* GroupBox3;
    QCheckBox *CheckBox4, *CheckBox3, *CheckBox7;
    QLabel *Label14, *Label21, *Label22, *Label24;
    QLineEdit *Edit10, *Edit11;
    QSpinBox* SpinEdit1;  // characters to remove
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPushButton* Button2;  // Undo
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QLabel* Label25;  // the preview's caption
    QLabel* Label26;  // why there is no preview
    QTableView* ListView1;

    RenamePreviewModel* previewModel_;
    QTimer* previewTimer_;
    std::unique_ptr<QThreadPool> previewPool_;
    std::shared_ptr<PreviewJob> latestJob_;  // the newest computation asked for
    std::vector<PlannedAction> lastRun_;     // what Undo takes back
    bool undoing_ = false;
    bool currentColumnSized_ = false;  // the user has given the current-name column a width
    bool sizingColumn_ = false;
};

}  // namespace qv
