#include "app/ToolWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "app/QtText.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "i18n/Languages.h"

namespace qv {

QString ApplicationTitle() {
    return QGuiApplication::applicationDisplayName();
}

void SetApplicationTitle(const QString& title) {
    // The display name is what the desktop shows for the program (with window titles).
    QGuiApplication::setApplicationDisplayName(title);
}

// The run's events let the window's pending events run: that is how Stop, option changes
// and close requests arrive while the run's press handler is still active.
class ToolWindow::Control : public RunControl {
  protected:
    void pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

// Shows the run on the frame's widgets and in the application title.
class ToolWindow::Events : public BatchEvents {
  public:
    explicit Events(ToolWindow& w) : w_(w) {}
    void RunStarted() override {
        if (w_.process_)
            w_.process_->setText(ToQString(CurrentTexts.stop));
    }
    void FileStarted(const std::string& path) override {
        if (w_.status_)
            w_.status_->setText(ToQString(CurrentTexts.processing + path));
    }
    void Progress(int percent) override {
        if (w_.progress_)
            w_.progress_->setValue(percent);
        SetApplicationTitle(QString::number(percent) + QStringLiteral("% - Quorvane"));
    }

  private:
    ToolWindow& w_;
};

ToolWindow::ToolWindow(std::unique_ptr<BatchTool> tool, QWidget* parent)
    : QDialog(parent), tool_(std::move(tool)), control_(std::make_unique<Control>()) {
    tool_->LoadOptions(IniFile(SettingsPath()));
}

ToolWindow::~ToolWindow() = default;

void ToolWindow::bindFrame(QPushButton* process, QLabel* status, QProgressBar* progress) {
    process_ = process;
    status_ = status;
    progress_ = progress;
    if (progress_) {
        progress_->setRange(0, 100);
        progress_->setTextVisible(false);
    }
    connect(process_, &QPushButton::clicked, this, &ToolWindow::processClicked);
    setIdle();
}

void ToolWindow::setIdle() {
    running_ = false;
    SetApplicationTitle(QStringLiteral("Quorvane"));
    if (status_)
        status_->setText(ToQString(CurrentTexts.waiting));
    if (progress_)
        progress_->setValue(0);
    if (process_)
        process_->setText(ToQString(CurrentTexts.process));
}

void ToolWindow::processClicked() {
    control_->clearStop();
    // A run is under way exactly while the button shows the stop text.
    if (process_ && process_->text() == ToQString(CurrentTexts.stop)) {
        control_->requestStop();
        return;
    }
    if (running_)
        return;
    std::vector<std::string>& selected = selected_ ? *selected_ : noFiles_;
    running_ = true;
    Events events(*this);
    const BatchResult result = RunBatch(*tool_, selected, *control_, events, CurrentTexts);
    setIdle();
    if (result.outcome == BatchOutcome::NothingToDo) {
        showMessage(ToQString(result.message));
    } else if (result.outcome == BatchOutcome::Error) {
        showRunError(ToQString(result.message));
    }
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void ToolWindow::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ToQString(CurrentTexts.error), text, QMessageBox::Ok,
                    this);
    box.exec();
}

void ToolWindow::showRunError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvane"), text, QMessageBox::Ok, this);
    box.exec();
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window when it is released, not when it is pressed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ToolWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        close();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void ToolWindow::reject() {
    close();
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The run goes on; the window closes once it is idle again.
        closePending_ = true;
        event->ignore();
        return;
    }
    storeOptions();
    QDialog::closeEvent(event);
    done(QDialog::Accepted);
}

void ToolWindow::storeOptions() {
    if (stored_)
        return;
    stored_ = true;
    collectOptions();
    IniFile settings(SettingsPath());
    settings.BeginUpdate();
    tool_->SaveOptions(settings);
    settings.Flush();
}

}  // namespace qv
