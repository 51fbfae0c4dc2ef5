// The renamer window's live preview of 100,000 files, on the real window offscreen: the
// time from showing the window until the preview is on screen, the same after a change of
// the template (the pause in typing included), and the longest the window's event loop
// waited meanwhile (what a user would feel as a freeze).
//
//   renamer_preview_bench [files]        (default 100000)
#include "core/AppPaths.h"
#include "tools/renamer/RenamerForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits until the window shows a preview; the longest gap between two ticks of a 5 ms timer
// meanwhile goes to longestGap.
double UntilShown(qv::TRenamer1& window, Clock::time_point start, double& longestGap) {
    QEventLoop loop;
    QObject::connect(&window, &qv::TRenamer1::previewShown, &loop, &QEventLoop::quit);
    QTimer tick;
    Clock::time_point last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    tick.start(5);
    loop.exec();
    window.findChild<QTableView*>("ListView1")->grab();  // until the rows are painted
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    char pattern[] = "/tmp/qvbench-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "lang");
    fs::create_directories(folder / "files");
    std::ofstream(folder / "lang" / "English.ini") << "[main]\n";
    std::ofstream(folder / "quorvane.ini") << "[Renamer]\nNewName=%%1 %%3\n";
    qv::SetAppDirOverride(folder);
    std::vector<std::string> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back((folder / "files" / ("f" + std::to_string(i) + ".txt")).string());
        std::ofstream{files.back()};
    }

    {
        qv::TRenamer1 window;
        window.setSelectedFiles(&files);
        window.applyLanguage();
        double gap = 0;
        const Clock::time_point start = Clock::now();
        window.show();
        const double first = UntilShown(window, start, gap);
        std::printf("files                       %zu\n", window.preview().plan().size());
        std::printf("preview at opening          %.3f s\n", first);
        gap = 0;
        auto* templ = window.findChild<QLineEdit*>("Edit1");
        const Clock::time_point typed = Clock::now();
        templ->setText(templ->text() + "x");
        const double again = UntilShown(window, typed, gap);
        std::printf("preview after a change      %.3f s (with the 0.25 s pause)\n", again);
        std::printf("longest event-loop wait     %.3f s\n", gap);
    }

    qv::SetAppDirOverride({});
    fs::remove_all(folder);
    return 0;
}
