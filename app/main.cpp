// Program start: one instance per user. A later start hands its folder to the running
// instance and ends without a window; the first one builds the main window and runs.
#include "app/FileListModel.h"
#include "app/SingleInstance.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "app/WindowReport.h"
#include "app/Wizard.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Version.h"
#include "gui/ToolWindow.h"
#include "i18n/QtText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

// A relative folder is made absolute here, where it was typed: the running instance
// that receives it may have another working folder.
QString AbsoluteFolder(const QString& arg) {
    if (arg.isEmpty() || QDir::isAbsolutePath(arg))
        return arg;
    return QDir::cleanPath(QDir::current().absoluteFilePath(arg));
}

// Ending the session (SIGTERM, SIGHUP) closes the main window the ordinary way, so its
// settings are written as on any other close.
int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

// Set once the session asked the program to end.
bool terminated = false;

void CloseOnTerminate(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        char byte;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        terminated = true;
        // A dialog open over the window (the wizard at the first start, a tool) closes
        // first, the ordinary way, which stores what it keeps.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (!modal->close())
                break;
        }
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// For the tests that start the program twice: with QUORVANE_HANDOVER_LOG set, the
// running instance appends its folder list to that file when it is ready and after
// every hand-over, one "<check> <entry>" line per entry and "--" after each list.
void LogFolders(const qv::TForm1& form) {
    const QString path = qEnvironmentVariable("QUORVANE_HANDOVER_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    for (int i = 0; i < form.CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = form.CheckListBox1->item(i);
        log.write((item->checkState() == Qt::Checked ? "1 " : "0 ") + item->text().toUtf8() + '\n');
    }
    log.write("--\n");
}

// For scripts/screenshot.sh: with QUORVANE_SCREENSHOT set, the main window saves a
// picture of itself to that file once it is on the screen, and closes.
// With QUORVANE_SCREENSHOT_SEARCH set too, the picture is taken after a search; and with
// QUORVANE_TOOL_SCREENSHOT naming a file, the renamer's window over the files found is
// saved there as well.
void ScreenshotAndClose(qv::TForm1* form) {
    const QString path = qEnvironmentVariable("QUORVANE_SCREENSHOT");
    if (path.isEmpty())
        return;
    QTimer::singleShot(0, form, [form, path] {
        if (qEnvironmentVariableIsSet("QUORVANE_SCREENSHOT_SEARCH"))
            form->Button8Click();
        form->grab().save(path);
        const QString toolPath = qEnvironmentVariable("QUORVANE_TOOL_SCREENSHOT");
        if (toolPath.isEmpty()) {
            form->close();
            return;
        }
        static std::vector<std::string> files;
        files = form->FileList->CheckedPaths();
        std::unique_ptr<qv::ToolWindow> tool = qv::Units[8].FormClass(form);
        tool->applyLanguage();
        tool->setSelectedFiles(&files);
        tool->show();
        qv::ToolWindow* shown = tool.release();
        // The renamer's preview comes a moment after the window shows.
        QTimer::singleShot(1500, form, [form, shown, toolPath] {
            shown->grab().save(toolPath);
            delete shown;
            form->close();
        });
    });
}

// For looking at every window as a user meets it: with QUORVANE_TOOLS_SCREENSHOTS naming a
// folder, the main window and then each tool's window over the files found in the command
// line's folder is saved there as
// tool-<tag>.png (tag 0: the main window), the whole screen beside it as screen-<tag>.png,
// and a line per window in windows.txt: its tag, title, place with and without its frame,
// and the screen's available area; then the program ends.
bool ToolScreenshots(qv::TForm1& form) {
    const QString dir = qEnvironmentVariable("QUORVANE_TOOLS_SCREENSHOTS");
    if (dir.isEmpty())
        return false;
    form.WizardOffered = true;
    QFile list(dir + QStringLiteral("/windows.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Text))
        return true;
    const auto save = [&](QWidget* window, int tag) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 800)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        window->grab().save(dir + QStringLiteral("/tool-%1.png").arg(tag));
        if (QScreen* screen = window->screen()) {
            screen->grabWindow(0).save(dir + QStringLiteral("/screen-%1.png").arg(tag));
            const auto text = [](const QRect& r) {
                return QStringLiteral("%1,%2 %3x%4")
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
            };
            list.write((QString::number(tag) + QLatin1Char('\t') + window->windowTitle() +
                        QLatin1Char('\t') + text(window->geometry()) + QLatin1Char('\t') +
                        text(window->frameGeometry()) + QLatin1Char('\t') +
                        text(screen->availableGeometry()) + QLatin1Char('\n'))
                           .toUtf8());
        }
    };
    form.show();
    form.Button8Click();  // the files of the command line's folder, for the tools to show
    save(&form, 0);
    static std::vector<std::string> files;
    files = form.FileList->CheckedPaths();
    for (int tag = 1; tag <= qv::kLastUnitTag; ++tag) {
        if (!qv::Units[tag].FormClass)
            continue;
        std::unique_ptr<qv::ToolWindow> tool = qv::Units[tag].FormClass(&form);
        tool->applyLanguage();
        tool->setSelectedFiles(&files);
        tool->show();
        save(tool.get(), tag);
    }
    form.close();
    return true;
}

// Also for scripts/screenshot.sh: with QUORVANE_WIZARD_SCREENSHOTS naming a folder, the
// wizard walks its five pages over the folder of the command line (the search page runs
// the search), saves each as wizard-<n>.png there, and the program ends.
bool WizardScreenshots(qv::TForm1& form) {
    const QString dir = qEnvironmentVariable("QUORVANE_WIZARD_SCREENSHOTS");
    if (dir.isEmpty())
        return false;
    form.WizardOffered = true;
    qv::TForm4 wizard(&form);
    wizard.show();
    for (int page = 1; page <= 5; ++page) {
        if (page > 1)
            wizard.Button3Click();
        if (page == 5)
            wizard.TreeView1Click(wizard.TreeView1->topLevelItem(1)->child(3));
        QApplication::processEvents();
        wizard.grab().save(dir + QStringLiteral("/wizard-%1.png").arg(page));
    }
    wizard.close();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication::setApplicationVersion(QLatin1String(qv::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Quorvane"));
    qv::SetApplicationTitle(QStringLiteral("Quorvane"));  // a run shows its progress there
    // A write past the file-size limit fails and is reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    qv::StartWindowReports();  // for scripts/display-test.sh only
    {
        const qv::IniFile settings(qv::SettingsPath());
        // A settings file that cannot be used is said so once; the defaults apply.
        if (settings.Problem() != qv::FileProblem::None &&
            settings.Problem() != qv::FileProblem::Missing) {
            QMessageBox::warning(
                nullptr, QStringLiteral("Quorvane"),
                qv::ToQString(qv::ProblemMessage("settings file", settings.Path().string(),
                                                 settings.Problem(), qv::IniFile::kMaxBytes)));
        }
        qv::ChooseCodePage(settings.ReadString("main", "CodePage", ""));
    }

    const QStringList args = QApplication::arguments();
    const QString folder = AbsoluteFolder(args.size() > 1 ? args.at(1) : QString());

    qv::SingleInstance instance;
    if (!instance.TryBecomeFirst()) {
        instance.HandOver(folder);
        return 0;
    }

    qv::TForm1 form(folder);
    if (!form.LanguagesFound()) {
        qv::ShowNoLanguageMessage();
        return 1;
    }
    QObject::connect(&instance, &qv::SingleInstance::Received, &form,
                     [&form](const QString& handed) {
                         form.BringToFront();
                         if (!handed.isEmpty())
                             form.ReceiveFolder(handed);
                         LogFolders(form);
                     });
    instance.Listen();
    if (WizardScreenshots(form) || ToolScreenshots(form))
        return 0;
    CloseOnTerminate(&form);
    form.show();
    if (terminated) {  // ended while the wizard held the first showing
        form.close();
        return 0;
    }
    LogFolders(form);
    ScreenshotAndClose(&form);
    return app.exec();
}
