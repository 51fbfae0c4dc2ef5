// The Help menu: one entry per documentation set under "Docs", then About.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QString;
class QUrl;
class QWidget;

namespace qv {

// Subfolders of "Docs" in the order the file system lists them, hidden ones (a leading
// ".") left out. Empty when there is no "Docs" folder.
std::vector<std::string> DiscoverDocSets();

// Rebuilds the Help menu: "<documentation> (<set>)" per documentation set, a separator
// and the About entry; without a "Docs" folder the About entry alone.
void GetDocs(QMenu* help, const QString& documentation, const QString& aboutCaption,
             const std::function<void()>& onAbout);

// Opens "Docs/<set>/index.htm" in the browser; a missing page opens nothing, silently.
void DocClick(const std::string& docSet);

// Opens the address with the program the desktop has for it; when there is none, a message
// over parent says so and shows the file's path or the address.
void OpenOrSay(QWidget* parent, const QUrl& url);

}  // namespace qv
