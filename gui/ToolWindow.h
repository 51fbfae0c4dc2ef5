// The frame every tool window shares: the Process/Stop button, the status line, the
// progress bar and the application title during a run, options loaded at creation and
// stored at close, Esc on key release, closing only once a run is idle, the messages at
// the end of a run, the language hook, a start without a press, the preview of a plan, and
// the Preview button that shows a file's change as a diff.
#pragma once

#include <QDialog>
#include <QSet>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/Batch.h"

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class WindowRunControl;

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
    // The file the main window's list has selected: Preview shows its change when the tool
    // works on it.
    void setCurrentFile(std::string path) { currentFile_ = std::move(path); }
    bool running() const { return running_; }
    // The frame's widgets, for a report of what the window shows.
    QPushButton* processButton() const { return process_; }
    QLabel* statusLine() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

    // Applies the language in use: the captions of the section named by the tool's id. A
    // window with texts of its own beyond captions adds them here.
    virtual void applyLanguage();

    // The steps a run would now perform, for a tool whose preview is its plan.
    std::vector<PlannedAction> plan();

    // Shows the text in the status line whole: the line keeps room for two lines, and a text
    // that needs more makes the window taller.
    void showStatus(const QString& text);
    // Shows a message of a tool: the text, the language's error caption, one OK button.
    void showMessage(const QString& text);
    // Shows the error that ended a run: error icon, the application title as caption.
    void showRunError(const QString& text);

  signals:
    // A control of an option changed (from the first showing on).
    void optionChanged();

  public slots:
    // The Process button's press: starts a run, or during a run asks it to stop.
    void processClicked();
    // "Undo last run": brings back what this window's last run changed.
    void undoClicked();
    // The Preview button's press: shows, in a view of its own, the unified diff of the change
    // a run with the options as they are would make to the selected file (or to the tool's
    // first file), and writes nothing.
    void previewClicked();

  protected:
    // The frame's widgets, made with the names the window gives them; the window lays
    // them out. They show the idle captions and texts.
    struct Frame {
        QPushButton* process;
        QLabel* status;
        QProgressBar* progress;
        // "Undo last run", and "Keep for undo" for the next run (hidden for a tool that
        // changes no file); Preview, for a tool that rewrites text, when asked for.
        QPushButton* undo;
        QCheckBox* keep;
        // Process, Preview, Undo and Keep side by side, on the left of a row, for the
        // window to place.
        QHBoxLayout* row;
        QPushButton* preview = nullptr;
        // Puts them at the end of a column, as most windows show them: the row of Process
        // on the left, the status line and the progress bar below it.
        void stackInto(QBoxLayout* layout) const;
    };
    Frame makeFrame(const char* processName, const char* statusName, const char* progressName,
                    const char* previewName = nullptr);
    // The run starts by itself this many milliseconds after the window is first shown, as
    // if Process had been pressed.
    void startWhenShown(int delayMs);
    // Releasing Esc on these controls closes the window (a text box otherwise keeps the
    // key to itself). From the first showing on every control of the window does so,
    // unless it keeps Esc.
    void closeOnEscIn(std::initializer_list<QWidget*> controls);
    // These controls keep Esc: releasing it there does not close the window.
    void keepEscIn(std::initializer_list<QWidget*> controls);
    // Called before the options are stored at close, for options not kept current by
    // widget signals.
    virtual void collectOptions() {}
    // Called when a press of Process starts a run, and when the run is over and the
    // window idle again (before its messages show).
    virtual void runStarting() {}
    virtual void runEnded(const BatchResult& result) {}
    const std::vector<std::string>& selectedFiles() const {
        return selected_ ? *selected_ : noFiles_;
    }
    // The file a preview shows: the main window's selected file when the tool works on it,
    // else the first the tool would work on; empty when there is none.
    std::string previewFile() const;
    // A text of the tool's section of the language in use, for texts that are no caption.
    QString languageText(const char* key, const char* fallback) const;
    // Whether the window's last run is kept for undo, for Undo last run to bring back.
    bool lastRunKept() const { return !lastRun_.empty(); }
    // Puts to in the place of every entry from of the selected-file list.
    void replaceSelected(const std::string& from, const std::string& to);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    class Events;
    void setIdle();
    void storeOptions();
    std::vector<std::string>& selected() { return selected_ ? *selected_ : noFiles_; }

    std::unique_ptr<BatchTool> tool_;
    std::vector<std::string>* selected_ = nullptr;
    std::vector<std::string> noFiles_;  // the list when none was given
    QPushButton* process_ = nullptr;
    QPushButton* undo_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::string lastRun_;  // the kept run of this window's last run that changed files
    QPushButton* preview_ = nullptr;
    std::string currentFile_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::unique_ptr<WindowRunControl> control_;
    QSet<QObject*> escClosers_, escKeepers_;
    int startDelayMs_ = -1;
    bool running_ = false;
    bool closePending_ = false;
    bool stored_ = false;
    bool watchingOptions_ = false;
    bool fitted_ = false;  // fitScreen has looked at the first showing
    bool escPressed_ = false;
    void fitScreen();
};

}  // namespace qv
