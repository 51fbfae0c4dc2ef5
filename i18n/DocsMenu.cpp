// Help menu entries come from the file system at each application of a language, so new
// documentation sets show up after the next language change or start.
#include "i18n/DocsMenu.h"

#include "core/AppPaths.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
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
    OpenOrSay(nullptr, QUrl::fromLocalFile(PathToQString(page)));
}

void OpenOrSay(QWidget* parent, const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return;
    const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QString text = ToQString(CurrentTexts.noOpener);
    text.replace(QLatin1String("%s"), where);
    QMessageBox box(QMessageBox::Information, ToQString(CurrentTexts.information), text,
                    QMessageBox::Ok, parent);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // the path can be copied
    box.exec();
}

}  // namespace qv
