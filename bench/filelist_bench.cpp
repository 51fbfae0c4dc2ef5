// The main window's file list with a million rows, driven offscreen on the real widgets:
// the time to fill it (the search's own filling, fed synthetic paths), to sort it by each
// column, to invert its check marks, and the process's peak memory.
//
//   filelist_bench [rows]        (default 1000000)
#include "app/FileListModel.h"
#include "app/Unit1.h"
#include "core/AppPaths.h"
#include "core/RunControl.h"
#include "core/Search.h"

#include <QApplication>
#include <QTreeView>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class WindowEvents : public qv::RunControl {
  protected:
    void pump() override { QCoreApplication::processEvents(); }
};

// Runs a step, then lets the window lay out and paint what changed, so the figure is the
// time until the user sees the result.
template <class Step>
double Timed(qv::TForm1& form, Step step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    QCoreApplication::processEvents();
    form.ListView1->grab();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Settings and a language file in a folder of their own.
    char pattern[] = "/tmp/qvbench-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "lang");
    std::ofstream(folder / "lang" / "English.ini") << "[main]\n";
    qv::SetAppDirOverride(folder);

    // Paths like a music collection: artists, albums, tracks with names in mixed case,
    // sizes up to 12 MB and dates over ten years.
    std::mt19937_64 random(27);
    std::vector<std::string> paths;
    std::vector<qv::FoundFile> facts;
    paths.reserve(rows);
    facts.reserve(rows);
    const std::time_t now = std::time(nullptr);
    static const char* const kWords[] = {"Blue",  "river", "Night", "echo",  "Stone",
                                         "light", "Ember", "north", "Glass", "tide"};
    for (std::size_t i = 0; i < rows; ++i) {
        std::string path = "/home/user/Music/Artist " + std::to_string(random() % 2000) +
                           "/Album " + std::to_string(random() % 20) + "/";
        path += kWords[random() % 10];
        path += ' ';
        path += kWords[random() % 10];
        path += ' ' + std::to_string(random() % 100000) + ".mp3";
        paths.push_back(std::move(path));
        facts.push_back({static_cast<std::int64_t>(random() % 12'000'000),
                         now - static_cast<std::time_t>(random() % (10 * 365 * 86400))});
    }

    qv::TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    WindowEvents events;
    std::size_t next = 0;
    const double fill = Timed(form, [&] {
        form.ListFiles(
            std::move(paths), [&](const std::string&) { return facts[next++]; }, events);
    });
    std::printf("rows                 %zu\n", static_cast<std::size_t>(form.FileList->rowCount()));
    std::printf("fill                 %.3f s\n", fill);
    static const char* const kColumns[] = {"path", "name", "size", "date"};
    for (int column = 0; column < 4; ++column) {
        const bool ascending = form.SortAscending;
        const double took = Timed(form, [&] { form.ListView1ColumnClick(column); });
        std::printf("sort by %-5s %-5s  %.3f s\n", kColumns[column], ascending ? "up" : "down",
                    took);
    }
    for (int column = 0; column < 4; ++column) {
        const bool ascending = form.SortAscending;
        const double took = Timed(form, [&] { form.ListView1ColumnClick(column); });
        std::printf("sort by %-5s %-5s  %.3f s\n", kColumns[column], ascending ? "up" : "down",
                    took);
    }
    std::printf("invert check boxes   %.3f s\n", Timed(form, [&] { form.Button3Click(); }));
    std::printf("peak memory          %ld MB\n", PeakRssMb());

    form.hide();
    qv::SetAppDirOverride({});
    fs::remove_all(folder);
    return 0;
}
