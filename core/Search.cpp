// The search walks folders with opendir/readdir, using the entry type the file system
// reports so that no file needs a stat of its own.
#include "core/Search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CodePage.h"
#include "core/FileOps.h"

namespace qv {

std::string FolderEntry(std::string path) {
    if (!path.ends_with('/'))
        path += '/';
    return path;
}
namespace {

enum class Kind { File, Folder, Other };

Kind KindOf(int folder, const dirent* e) {
    switch (e->d_type) {
        case DT_DIR:
            return Kind::Folder;
        case DT_REG:
            return Kind::File;
        case DT_LNK:
        case DT_UNKNOWN: {
            // A link counts as the file it points to; links to folders are never entered.
            struct stat st {};
            if (::fstatat(folder, e->d_name, &st, 0) != 0)
                return Kind::Other;  // a link that leads nowhere
            if (S_ISDIR(st.st_mode))
                return e->d_type == DT_LNK ? Kind::Other : Kind::Folder;
            return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
        }
        default:
            // Devices, pipes and sockets are no files to work on: a tool reading a pipe
            // would wait for ever.
            return Kind::Other;
    }
}

bool IsDotOrDotDot(const char* n) {
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

}  // namespace

void UncheckNestedEntries(std::vector<CheckedEntry>& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (std::size_t j = 0; j < folders.size(); ++j) {
            if (j != i && folders[j].checked && folders[i].text.starts_with(folders[j].text)) {
                folders[i].checked = false;
            }
        }
    }
}

std::vector<std::string> CollectExtensions(const std::vector<CheckedEntry>& extensions) {
    std::vector<std::string> out;
    for (const auto& e : extensions) {
        if (!e.checked)
            continue;
        if (e.text == "*")
            return {"*"};
        out.push_back(e.text);
    }
    return out;
}

bool StorableExtension(std::string_view text, const std::vector<std::string>& listed) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (text.empty() || text.find('=') != std::string_view::npos || text.front() == '[' ||
        text.front() == ';' || text.front() == '#' || blank(text.front()) || blank(text.back()))
        return false;
    for (const std::string& other : listed) {
        if (other != text && other.size() == text.size() && SameTextAt(other, 0, text))
            return false;
    }
    return true;
}

bool MatchesExtensions(std::string_view name, const std::vector<std::string>& extensions) {
    if (extensions.empty())
        return false;
    if (extensions.front() == "*")
        return true;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& e : extensions) {
        if (e.size() == ext.size() && SameTextAt(ext, 0, e))
            return true;
    }
    return false;
}

namespace {

// Searches the folder open as fd (and closes it). Each subfolder is opened relative to its
// parent, so a tree deeper than the longest path the system takes whole is walked to its
// end: only one descriptor per level stays open.
void SearchOpenFolder(int fd, const std::vector<std::string>& extensions, bool recurse,
                      const std::string& prefix, std::vector<std::string>& out, RunControl& run) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(d)) {
        if (IsDotOrDotDot(e->d_name))
            continue;
        run.tick();
        const Kind kind = KindOf(::dirfd(d), e);
        if (kind == Kind::File) {
            if (MatchesExtensions(e->d_name, extensions))
                out.push_back(prefix + e->d_name);
        } else if (kind == Kind::Folder && recurse && e->d_name[0] != '.') {
            subfolders.emplace_back(e->d_name);
        }
    }
    // The listing's buffer goes; the folder stays open only as the base of its subfolders.
    const int parent = subfolders.empty() ? -1 : ::dup(::dirfd(d));
    ::closedir(d);
    run.pumpSoon();
    for (const auto& sub : subfolders) {
        if (parent < 0 || run.stopRequested())
            break;
        const int child =
            ::openat(parent, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            SearchOpenFolder(child, extensions, recurse, prefix + sub + "/", out, run);
    }
    if (parent >= 0)
        ::close(parent);
}

}  // namespace

void SearchFolder(const std::string& folder, const std::vector<std::string>& extensions,
                  bool recurse, const std::string& prefix, std::vector<std::string>& out,
                  RunControl& run) {
    run.pumpSoon();
    if (run.stopRequested())
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        SearchOpenFolder(fd, extensions, recurse, prefix, out, run);
}

void SearchFiles(std::vector<CheckedEntry>& folders, const std::vector<CheckedEntry>& extensions,
                 bool recurse, RunControl& run, std::vector<std::string>& found) {
    if (recurse)
        UncheckNestedEntries(folders);
    const std::vector<std::string> exts = CollectExtensions(extensions);
    if (exts.empty())
        return;
    for (std::size_t i = 0; i < folders.size() && !run.stopRequested();) {
        if (!folders[i].checked) {
            ++i;
            continue;
        }
        if (!DirectoryExists(folders[i].text)) {
            folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const std::string& text = folders[i].text;
        SearchFolder(text, exts, recurse, text.ends_with('/') ? text : text + "/", found, run);
        ++i;
    }
}

std::vector<std::string> SearchFiles(std::vector<CheckedEntry>& folders,
                                     const std::vector<CheckedEntry>& extensions, bool recurse,
                                     RunControl& run) {
    std::vector<std::string> found;
    SearchFiles(folders, extensions, recurse, run, found);
    return found;
}

FoundFile DescribeFile(const std::string& path) {
    return {FileSizeOf(path), FileChangeTime(path)};
}

}  // namespace qv
