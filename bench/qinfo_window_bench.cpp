// The quick info window on 10,000 pages, driven offscreen on the real widgets: the time
// of its listing (from the timer's start to the last row shown) and of a sort by each of
// its nine columns, both directions, each until the table has been painted again.
//
//   qinfo_window_bench [pages]        (default 10000)
#include "core/AppPaths.h"
#include "tools/html/HTMLQInfoForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <sys/resource.h>
#include <sys/time.h>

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

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 10000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    char pattern[] = "/tmp/qvbench-XXXXXX";
    const fs::path folder = mkdtemp(pattern);
    fs::create_directories(folder / "lang");
    std::ofstream(folder / "lang" / "English.ini") << "[HTMLQView]\nCaption1=Path\n";
    std::ofstream(folder / "quorvane.ini") << "[HTMLQView]\nWidth0=300\nWidth4=200\n";
    qv::SetAppDirOverride(folder);

    // Pages of a few kilobytes in 100 folders, with titles and meta tags of mixed-case
    // words, lengths from 1 to 20 KB and dates over ten years.
    std::mt19937_64 random(31);
    static const char* const kWords[] = {"Blue",  "river", "Night", "echo",  "Stone",
                                         "light", "Ember", "north", "Glass", "tide"};
    const auto words = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            if (i)
                text += ' ';
            text += kWords[random() % 10];
        }
        return text;
    };
    std::vector<std::string> selected;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < pages; ++i) {
        const fs::path dir = folder / "site" / std::to_string(random() % 100);
        fs::create_directories(dir);
        std::string name = words(2);
        name += ' ';
        name += std::to_string(i);
        name += ".htm";
        const fs::path page = dir / name;
        std::ofstream out(page, std::ios::binary);
        out << "<html><head>\n<title>" << words(4) << "</title>\n"
            << "<meta name=\"description\" content=\"" << words(8) << "\">\n"
            << "<meta name=\"keywords\" content=\"" << words(5) << "\">\n"
            << "<meta name=\"author\" content=\"" << words(2) << "\">\n"
            << "<meta name=\"GENERATOR\" content=\"" << words(1) << "\">\n"
            << "</head><body>\n"
            << std::string(1000 + random() % 19000, 'x') << "\n</body></html>\n";
        out.close();
        fs::last_write_time(page, now - std::chrono::hours(random() % (10 * 365 * 24)));
        selected.push_back(page.string());
    }

    qv::THTMLQInfo1 window;
    window.setSelectedFiles(&selected);
    auto* table = window.findChild<QTableView*>("ListView1");
    const auto start = Clock::now();
    window.show();
    // The listing starts half a second after the window is shown; it is done once every
    // page has its row and the run is idle.
    while (window.running() || table->model()->rowCount() < static_cast<int>(selected.size())) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (Seconds(start) > 600)
            break;
    }
    std::printf("rows                  %d\n", table->model()->rowCount());
    std::printf("listing               %.3f s (from the window's showing, 0.5 s wait included)\n",
                Seconds(start));

    static const char* const kColumns[] = {"path",   "name",  "length", "date",     "title",
                                           "descr.", "keyw.", "author", "generator"};
    QHeaderView* header = table->horizontalHeader();
    double slowest = 0;
    for (int round = 0; round < 2; ++round) {
        for (int column = 0; column < qv::kQInfoColumnCount; ++column) {
            const bool ascending = qv::THTMLQInfo1::SortState().flag;
            const auto t = Clock::now();
            emit header->sectionClicked(column);
            QCoreApplication::processEvents();
            table->grab();
            const double took = Seconds(t);
            slowest = std::max(slowest, took);
            std::printf("sort by %-9s %-5s  %.3f s\n", kColumns[column], ascending ? "up" : "down",
                        took);
        }
    }
    std::printf("slowest sort          %.3f s (target < 0.5 s)\n", slowest);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory           %ld MB\n", usage.ru_maxrss / 1024);

    window.close();
    qv::SetAppDirOverride({});
    fs::remove_all(folder);
    return 0;
}
