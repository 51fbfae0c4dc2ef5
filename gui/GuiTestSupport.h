// Helpers for the GUI tests: a temporary application folder (settings, "lang", "Docs")
// that stands in for the executable's folder, and a catcher for URLs the program opens.
#pragma once

#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QColor>
#include <QListWidget>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qv::test {

// The window's control of that name and type; a test failure when there is none.
template <typename T>
T* Control(QWidget& window, const char* name) {
    T* c = window.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Clicks a check box or radio button on its indicator (a click past the end of its
// caption would miss it).
void ClickBox(QAbstractButton* box);

class AppFolder {
  public:
    AppFolder();
    ~AppFolder();

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path Settings() const { return dir_ / "quorvane.ini"; }

    // lang/<name>.ini with the given content.
    void WriteLanguage(std::string_view name, std::string_view content) const;
    void WriteSettings(std::string_view content) const;
    // Docs/<name>/, with an index.htm when asked.
    void MakeDocSet(std::string_view name, bool withIndex) const;

  private:
    TempDir dir_;
};

// A test with its own application folder, and files made in it by name.
class AppFolderTest : public ::testing::Test {
  protected:
    // Writes the file and returns its full path.
    std::string Make(std::string_view name, std::string_view bytes) const;
    AppFolder app;
};

// The entries of a check list as "1 text" (checked) or "0 text", in list order.
QStringList Entries(const QListWidget* list);

// Names of the entries of a folder in the order the file system lists them.
std::vector<std::string> ListedOrder(const std::filesystem::path& dir);

// Receives every URL that QDesktopServices::openUrl is asked to open for the schemes
// given, instead of starting a browser or mail client.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    explicit UrlCatcher(QStringList schemes);
    ~UrlCatcher() override;

    QList<QUrl> opened;

  public slots:
    void Open(const QUrl& url) { opened.append(url); }

  private:
    QStringList schemes_;
};

// Runs check on the first modal dialog that opens, then closes it (for code that calls
// exec() on a dialog).
void OnNextModal(std::function<void(class QWidget*)> check);

// What a tool window's preview showed: the view's title and text, and the background of each
// line (invalid where the line has none).
struct PreviewShown {
    QString title;
    QString text;
    QList<QColor> backgrounds;
    QString close;  // the caption of its Close button
};
// Presses the window's Preview button and reads the view that opens.
PreviewShown PressPreview(QWidget& window);

}  // namespace qv::test
