// The frame every tool window shares: the Process/Stop button, the status line, the
// progress bar and the application title during a run, options loaded at creation and
// stored at close, Esc on key release, and closing only once a run is idle.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "core/Batch.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

// The application title: "Quorvane" while no run lasts, "45% - Quorvane" during one.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

class ToolWindow : public QDialog {
    Q_OBJECT
  public:
    // The tool's options are loaded from its settings section here, at creation.
    ToolWindow(std::unique_ptr<BatchTool> tool, QWidget* parent = nullptr);
    ~ToolWindow() override;

    BatchTool& tool() { return *tool_; }
    // The selected-file list of this start; the window may replace entries of it.
    void setSelectedFiles(std::vector<std::string>* selected) { selected_ = selected; }
    bool running() const { return running_; }

    // Shows a message of a tool: the text, the language's error caption, one OK button.
    void showMessage(const QString& text);
    // Shows the error that ended a run: error icon, the application title as caption.
    void showRunError(const QString& text);

  public slots:
    // The Process button's press: starts a run, or during a run asks it to stop.
    void processClicked();

  protected:
    // Binds the frame's widgets, made by the subclass with its own control names. Sets the
    // idle captions and texts.
    void bindFrame(QPushButton* process, QLabel* status, QProgressBar* progress);
    // Called before the options are stored at close, for options not kept current by
    // widget signals.
    virtual void collectOptions() {}

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    class Events;
    class Control;
    void setIdle();
    void storeOptions();

    std::unique_ptr<BatchTool> tool_;
    std::vector<std::string>* selected_ = nullptr;
    std::vector<std::string> noFiles_;  // the list when none was given
    QPushButton* process_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::unique_ptr<Control> control_;
    bool running_ = false;
    bool closePending_ = false;
    bool stored_ = false;
};

}  // namespace qv
