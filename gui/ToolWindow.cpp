#include "gui/ToolWindow.h"
#include "gui/WindowPlace.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <utility>

#include "core/AppPaths.h"
#include "core/BatchReport.h"
#include "core/IniFile.h"
#include "core/UndoRun.h"
#include "gui/DiffView.h"
#include "gui/FormHelpers.h"
#include "gui/MessageBoxes.h"
#include "gui/WindowRunControl.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {

namespace {

// Takes the widget out of the layout or out of the layout within it that holds it.
bool RemoveFromLayout(QLayout* layout, QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            delete layout->takeAt(i);
            return true;
        }
        if (item->layout() && RemoveFromLayout(item->layout(), widget))
            return true;
    }
    return false;
}

// Takes the layout inner (not deleted) out of the layout or out of the layout within it that
// holds it.
bool RemoveLayoutFromLayout(QLayout* layout, QLayout* inner) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout() == inner) {
            layout->takeAt(i);
            inner->setParent(nullptr);
            return true;
        }
        if (item->layout() && RemoveLayoutFromLayout(item->layout(), inner))
            return true;
    }
    return false;
}

// The program's title: what the desktop lists it as while a run shows its percentage.
QString g_applicationTitle = QStringLiteral("Quorvane");
// A window's own title while a run puts its percentage in front of it.
constexpr const char* kOwnTitle = "qvOwnTitle";

// Puts "45% - " in front of the title of every open window during a run (percent >= 0),
// and gives them their own titles back after it (percent < 0).
void ShowPercentInTitles(int percent) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() && percent >= 0)
            continue;
        QVariant own = w->property(kOwnTitle);
        if (percent < 0) {
            if (own.isValid()) {
                w->setWindowTitle(own.toString());
                w->setProperty(kOwnTitle, QVariant());
            }
            continue;
        }
        if (!own.isValid()) {
            own = w->windowTitle();
            w->setProperty(kOwnTitle, own);
        }
        w->setWindowTitle(QString::number(percent) + QStringLiteral("% - ") + own.toString());
    }
}

}  // namespace

QString ApplicationTitle() {
    return g_applicationTitle;
}

void SetApplicationTitle(const QString& title) {
    // Kept apart from Qt's display name, which the desktop would add to every window title.
    g_applicationTitle = title;
}

// Shows the run on the frame's widgets and in the application title.
class ToolWindow::Events : public BatchEvents {
  public:
    explicit Events(ToolWindow& w) : w_(w) {}
    void RunStarted() override { w_.process_->setText(ToQString(CurrentTexts.stop)); }
    void FileStarted(const std::string& path) override {
        w_.status_->setText(ToQString(CurrentTexts.processing + path));
    }
    void Progress(int percent) override {
        w_.progress_->setValue(percent);
        SetApplicationTitle(QString::number(percent) + QStringLiteral("% - Quorvane"));
        ShowPercentInTitles(percent);
    }

  private:
    ToolWindow& w_;
};

ToolWindow::ToolWindow(std::unique_ptr<BatchTool> tool, QWidget* parent)
    : QDialog(parent), tool_(std::move(tool)), control_(std::make_unique<WindowRunControl>()) {
    tool_->LoadOptions(IniFile(SettingsPath()));
    // Shown over the main window, and framed by the window manager, the window stays whole
    // on its screen.
    KeepOnScreenWhenFramed(this);
}

ToolWindow::~ToolWindow() = default;

ToolWindow::Frame ToolWindow::makeFrame(const char* processName, const char* statusName,
                                        const char* progressName, const char* previewName) {
    process_ = Named(new QPushButton(this), processName);
    if (previewName) {
        preview_ = Named(new QPushButton(QStringLiteral("Preview"), this), previewName);
        connect(preview_, &QPushButton::clicked, this, &ToolWindow::previewClicked);
    }
    status_ = Named(new QLabel(this), statusName);
    progress_ = Named(new QProgressBar(this), progressName);
    progress_->setRange(0, 100);
    progress_->setTextVisible(true);  // "45%" on the bar
    // A summary longer than the window is wide goes on to a second line, for which the
    // status line keeps room, so that it is neither cut nor makes the window jump or widen.
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    showStatus(QString());
    process_->setDefault(true);  // Enter presses it
    connect(process_, &QPushButton::clicked, this, &ToolWindow::processClicked);
    undo_ = Named(new QPushButton(this), "UndoRun");
    undo_->setEnabled(false);
    undo_->setAutoDefault(false);  // Enter presses Process
    keep_ = Named(new QCheckBox(this), "KeepUndo");
    keep_->setChecked(true);
    if (!tool_->ChangesFiles()) {
        undo_->hide();
        keep_->hide();
    }
    connect(undo_, &QPushButton::clicked, this, &ToolWindow::undoClicked);
    row_ = new QHBoxLayout;
    row_->addWidget(process_);
    if (preview_)
        row_->addWidget(preview_);
    row_->addWidget(undo_);
    row_->addWidget(keep_);
    row_->addStretch();
    setIdle();
    return {process_, status_, progress_, undo_, keep_, row_, preview_};
}

void ToolWindow::Frame::stackInto(QBoxLayout* layout) const {
    layout->addLayout(row);
    layout->addWidget(status);
    layout->addWidget(progress);
}

void ToolWindow::applyLanguage() {
    ApplyLangToUnit(this, tool_->Id());
    undo_->setText(ToQString(CurrentTexts.undoRun));
    keep_->setText(ToQString(CurrentTexts.keepUndo));
}

QString ToolWindow::languageText(const char* key, const char* fallback) const {
    return ToQString(
        ReadLanguageFile(LanguageFile(CurrentLanguage)).ReadString(tool_->Id(), key, fallback));
}

std::vector<PlannedAction> ToolWindow::plan() {
    return PlanBatch(*tool_, selected(), *control_, CurrentTexts);
}

void ToolWindow::startWhenShown(int delayMs) {
    startDelayMs_ = delayMs;
}

// A window whose layout does not fit its screen (a small screen, or large scaling) loses
// its fixed size, puts its options into a scroll area above the Process button, the status
// line and the progress bar, and takes the room there is; a window that fits stays as it
// was made.
void ToolWindow::fitScreen() {
    const QSize room = ClientRoom(this);
    const QSize wanted = size().expandedTo(sizeHint());
    if (wanted.width() <= room.width() && wanted.height() <= room.height())
        return;
    QLayout* options = layout();
    if (!options)
        return;
    // The frame's row and lines go below the scroll area.
    RemoveLayoutFromLayout(options, row_);
    for (QWidget* w : {static_cast<QWidget*>(status_), static_cast<QWidget*>(progress_)})
        RemoveFromLayout(options, w);
    options->setSizeConstraint(QLayout::SetDefaultConstraint);
    options->setContentsMargins(0, 0, 0, 0);  // the window's own margins are around it
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("OptionArea"));
    content->setLayout(options);  // the options' layout, with its controls, moves over
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("OptionScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the options in it, not to the area
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    Frame{process_, status_, progress_, undo_, keep_, row_, preview_}.stackInto(outer);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Wider by the vertical scroll bar where the screen has the room, so that the options
    // need no horizontal one.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll) +
                    2 * scroll->frameWidth();
    resize((wanted + QSize(bar, 0)).boundedTo(room));
    KeepOnScreen(this);
    // The options stand in their new places at once (a layout would place them only once
    // the window's events have run), so that Tab can follow them from the first showing.
    scroll->show();
    outer->activate();
    options->activate();
}

void ToolWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!fitted_) {
        fitted_ = true;
        fitScreen();
        // The controls stand where they are shown: Tab follows them from there, and Esc
        // closes the window from each of them.
        OrderTabsByPlace(this);
        for (QWidget* w : findChildren<QWidget*>()) {
            if (w->window() == this && !escKeepers_.contains(w) && !escClosers_.contains(w)) {
                escClosers_.insert(w);
                w->installEventFilter(this);
            }
        }
    }
    if (!watchingOptions_) {
        // Every control of an option reports its changes; the window has made all of them
        // by its first showing. A changed option makes the last run's summary out of date.
        watchingOptions_ = true;
        const auto changed = [this] {
            if (!running_)
                status_->setText(ToQString(CurrentTexts.waiting));
            emit optionChanged();
        };
        for (auto* w : findChildren<QLineEdit*>())
            connect(w, &QLineEdit::textChanged, this, changed);
        for (auto* w : findChildren<QPlainTextEdit*>())
            connect(w, &QPlainTextEdit::textChanged, this, changed);
        for (auto* w : findChildren<QAbstractButton*>()) {
            if (w->isCheckable())
                connect(w, &QAbstractButton::toggled, this, changed);
        }
        for (auto* w : findChildren<QSpinBox*>())
            connect(w, &QSpinBox::valueChanged, this, changed);
        for (auto* w : findChildren<QComboBox*>())
            connect(w, &QComboBox::activated, this, changed);
    }
    if (startDelayMs_ < 0)
        return;
    QTimer::singleShot(startDelayMs_, this, [this] {
        if (!running_ && isVisible())
            processClicked();
    });
    startDelayMs_ = -1;  // once, at the first showing
}

void ToolWindow::setIdle() {
    running_ = false;
    SetApplicationTitle(QStringLiteral("Quorvane"));
    ShowPercentInTitles(-1);
    status_->setText(ToQString(CurrentTexts.waiting));
    progress_->setValue(0);
    process_->setText(ToQString(CurrentTexts.process));
    undo_->setText(ToQString(CurrentTexts.undoRun));
    undo_->setEnabled(!lastRun_.empty());
    keep_->setText(ToQString(CurrentTexts.keepUndo));
}

void ToolWindow::processClicked() {
    control_->clearStop();
    // A run is under way exactly while the button shows the stop text.
    if (process_->text() == ToQString(CurrentTexts.stop)) {
        control_->requestStop();
        return;
    }
    if (running_)
        return;
    running_ = true;
    undo_->setEnabled(false);
    runStarting();
    Events events(*this);
    const UndoPolicy undo = UndoPolicy::FromSettings(IniFile(SettingsPath()));
    const BatchResult result = RunBatch(*tool_, selected(), *control_, events, CurrentTexts, false,
                                        false, keep_->isChecked() ? &undo : nullptr);
    if (!result.undoRun.empty())
        lastRun_ = result.undoRun;
    keep_->setChecked(true);  // the check box counts for one run
    setIdle();
    // What the run did stays in the status line until the next run.
    if (const std::string summary = SummaryLine(result, CurrentTexts); !summary.empty())
        showStatus(ToQString(summary));
    runEnded(result);
    const RunReport report = ReportRun(result, CurrentTexts);
    // What the writer removed (leftovers of a run that ended early) is said with the rest.
    std::string message = report.message;
    for (const std::string& notice : result.notices)
        message += (message.empty() ? "" : "\n") + notice;
    if (report.kind == RunReport::Kind::Error)
        showRunError(ToQString(message));
    else if (!message.empty())
        showMessage(ToQString(message));  // nothing to do, files that failed, leftovers removed
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void ToolWindow::undoClicked() {
    if (running_ || lastRun_.empty())
        return;
    // A run as any other: the change in hand and the progress show, and Process stops it.
    control_->clearStop();
    running_ = true;
    undo_->setEnabled(false);
    Events events(*this);
    const std::string run = std::exchange(lastRun_, {});
    const UndoResult result = UndoKeptRun(UndoPolicy::FromSettings(IniFile(SettingsPath())), run,
                                          control_.get(), &events);
    if (result.stopped)
        lastRun_ = run;  // not undone yet: Undo last run finishes it
    setIdle();
    showStatus(ToQString(UndoneLine(result, CurrentTexts)));
    if (const std::string message = UndoMessage(result); !message.empty())
        showMessage(ToQString(message));
}

void ToolWindow::replaceSelected(const std::string& from, const std::string& to) {
    std::replace(selected().begin(), selected().end(), from, to);
}

std::string ToolWindow::previewFile() const {
    const std::vector<WorkItem> work = tool_->BuildWorkingList(selectedFiles());
    if (work.empty())
        return {};
    const auto current = std::find_if(
        work.begin(), work.end(), [&](const WorkItem& item) { return item.path == currentFile_; });
    return current != work.end() ? current->path : work.front().path;
}

void ToolWindow::previewClicked() {
    if (running_)
        return;
    // One file; with none, the run's own message says why.
    std::vector<std::string> files = selected();
    if (std::string path = previewFile(); !path.empty())
        files = {std::move(path)};
    // A dry run of that one file, whose output is the diff.
    class Collect : public BatchEvents {
      public:
        void Output(const std::string& line) override { text += line + '\n'; }
        std::string text;
    } collect;
    // Events run while the file is worked on: Process does nothing until the preview is done,
    // and a close waits for it (and then shows no view).
    running_ = true;
    control_->clearStop();
    const BatchResult result =
        RunBatch(*tool_, files, *control_, collect, CurrentTexts, /*dryRun=*/true, /*diffs=*/true);
    running_ = false;
    if (closePending_) {
        closePending_ = false;
        close();
        return;
    }
    const RunReport report = ReportRun(result, CurrentTexts);
    if (report.kind == RunReport::Kind::Error) {
        showRunError(ToQString(report.message));
        return;
    }
    if (report.kind == RunReport::Kind::NothingToDo || report.kind == RunReport::Kind::SomeFailed) {
        showMessage(ToQString(report.message));
        return;
    }
    ShowDiffView(this, preview_->text() + QStringLiteral(": ") + ToQString(files.front()),
                 ToQString(collect.text), ToQString(CurrentTexts.noChange));
}

void ToolWindow::showStatus(const QString& text) {
    status_->setText(text);
    const int twoLines = status_->fontMetrics().height() + status_->fontMetrics().lineSpacing();
    status_->setMinimumHeight(std::max(twoLines, status_->heightForWidth(status_->width())));
}

void ToolWindow::showMessage(const QString& text) {
    ShowMessageBox(this, ToQString(CurrentTexts.error), text);
}

void ToolWindow::showRunError(const QString& text) {
    ShowMessageBox(this, QStringLiteral("Quorvane"), text, QMessageBox::Critical);
}

void ToolWindow::closeOnEscIn(std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) {
        escClosers_.insert(w);
        w->installEventFilter(this);
    }
}

void ToolWindow::keepEscIn(std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) {
        escKeepers_.insert(w);
        w->installEventFilter(this);
    }
}

bool ToolWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (keyEvent && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (escKeepers_.contains(watched))
            return true;
        if (escClosers_.contains(watched)) {
            // Only an Esc pressed on the window closes it: the release of one that closed
            // a list's popup does not.
            if (event->type() == QEvent::KeyPress)
                escPressed_ = true;
            else if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && escPressed_) {
                escPressed_ = false;
                close();
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ToolWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window when it is released, not when it is pressed.
    if (event->key() == Qt::Key_Escape) {
        escPressed_ = true;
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
