/*
 * Gives GUI tests a temporary application folder and lets them drive windows, including dialogs
 * that block in exec(). AppFolder redirects the program's folder lookup through a process-wide
 * override and resets the current language. Modal dialogs are handled by a polling timer that has
 * to be armed before the click that opens them, because the click returns only once the dialog has
 * closed.
 */
#include "gui/GuiTestSupport.h"

#include "core/AppPaths.h"
#include "i18n/Languages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>

#include <dirent.h>

namespace qv::test {

AppFolder::AppFolder() {
    SetAppDirOverride(dir_.path());
    // Language and texts are globals, so a language loaded by an earlier test would otherwise
    // carry over into this one.
    CurrentLanguage.clear();
    CurrentTexts = LanguageTexts{};
}

AppFolder::~AppFolder() {
    // Members are destroyed after this body, so the override is gone before dir_ is.
    SetAppDirOverride({});
}

void AppFolder::WriteLanguage(std::string_view name, std::string_view content) const {
    std::filesystem::create_directories(dir_ / "lang");
    WriteBytes(dir_ / "lang" / (std::string(name) + ".ini"), content);
}

void AppFolder::WriteSettings(std::string_view content) const {
    WriteBytes(Settings(), content);
}

void AppFolder::MakeDocSet(std::string_view name, bool withIndex) const {
    const auto dir = dir_ / "Docs" / name;
    std::filesystem::create_directories(dir);
    if (withIndex)
        WriteBytes(dir / "index.htm", "<html></html>\n");
}

std::vector<std::string> ListedOrder(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // The order is left as readdir gives it, unsorted; a folder that cannot be opened yields an
    // empty list.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

UrlCatcher::UrlCatcher(QStringList schemes) : schemes_(std::move(schemes)) {
    // Handlers are registered process-wide and call the slot by its name, so the destructor has to
    // unset the same schemes.
    for (const auto& scheme : schemes_)
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

UrlCatcher::~UrlCatcher() {
    for (const auto& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
}

std::string AppFolderTest::Make(std::string_view name, std::string_view bytes) const {
    WriteBytes(app.path() / name, bytes);
    return (app.path() / name).string();
}

QStringList Entries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const auto* item = list->item(i);
        // Only a fully checked item counts as "1"; a partially checked one reads "0".
        out << (item->checkState() == Qt::Checked ? "1 " : "0 ") + item->text();
    }
    return out;
}

void ClickBox(QAbstractButton* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void OnNextModal(std::function<void(QWidget*)> check) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before check runs, since an event loop inside check could otherwise fire the
        // timer and run it again.
        timer->stop();
        timer->deleteLater();
        check(modal);
        modal->close();
    });
    timer->start();
}

PreviewShown PressPreview(QWidget& window) {
    PreviewShown shown;
    OnNextModal([&](QWidget* dialog) {
        shown.title = dialog->windowTitle();
        auto* view = dialog->findChild<QPlainTextEdit*>("DiffText");
        // A failed assertion leaves only this lambda, so OnNextModal still closes the dialog and
        // the click below returns.
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isReadOnly());
        shown.text = view->toPlainText();
        if (auto* close = dialog->findChild<QDialogButtonBox*>())
            shown.close = close->button(QDialogButtonBox::Close)->text();
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            const QList<QTextLayout::FormatRange> formats = b.layout()->formats();
            // One colour is added per block, so the index is the line number; a bold header has a
            // format but no background and gives an invalid colour.
            const bool marked =
                !formats.isEmpty() && formats[0].format.hasProperty(QTextFormat::BackgroundBrush);
            shown.backgrounds.append(marked ? formats[0].format.background().color() : QColor());
        }
    });
    auto* preview = window.findChild<QAbstractButton*>("PreviewButton");
    EXPECT_NE(preview, nullptr);
    if (preview)
        QTest::mouseClick(preview, Qt::LeftButton);
    return shown;
}

}  // namespace qv::test
