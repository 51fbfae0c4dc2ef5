// Help menu entries come from the file system at each application of a language, so new
// documentation sets show up after the next language change or start.
#include "i18n/DocsMenu.h"

#include "core/AppPaths.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <filesystem>

namespace qv {

std::vector<std::string> DiscoverDocSets() {
    std::vector<std::string> sets;
    std::error_code ec;
    const auto dir = DocsDir();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code typeEc;
        if (name.starts_with('.') || !it->is_directory(typeEc))
            continue;
        sets.push_back(name);
    }
    return sets;
}

void GetDocs(QMenu* help, const QString& documentation, const QString& aboutCaption,
             const std::function<void()>& onAbout) {
    help->clear();
    std::error_code ec;
    if (std::filesystem::is_directory(DocsDir(), ec)) {
        for (const auto& set : DiscoverDocSets()) {
            // A folder name is no caption: an "&" in it is shown, not taken as an access key.
            QString name = ToQString(set);
            name.replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction* entry =
                help->addAction(documentation + QLatin1String(" (") + name + QLatin1Char(')'));
            QObject::connect(entry, &QAction::triggered, help, [set] { DocClick(set); });
        }
        help->addSeparator();
    }
    QAction* about = help->addAction(aboutCaption);
    QObject::connect(about, &QAction::triggered, help, [onAbout] { onAbout(); });
}

void DocClick(const std::string& docSet) {
    const auto page = DocsDir() / docSet / "index.htm";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(page, ec))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQString(page)));
}

}  // namespace qv
