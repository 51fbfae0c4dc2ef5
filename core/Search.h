// The file search of the main window and of `quorvane-cli search`: folder entries with
// check marks, extension entries, and the walk that collects matching files.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/RunControl.h"

namespace qv {

struct CheckedEntry {
    std::string text;
    bool checked = true;
};

// A folder as the folder list holds it: with a final "/".
std::string FolderEntry(std::string path);

// Unchecks every entry that lies inside another checked entry: entry j's text is a prefix
// of entry i's (letter case counting). Of two equal entries the earlier is unchecked.
void UncheckNestedEntries(std::vector<CheckedEntry>& folders);

// The texts of the checked extension entries in order, or just "*" when one of them is "*".
std::vector<std::string> CollectExtensions(const std::vector<CheckedEntry>& extensions);

// Whether a file name matches the collected extensions ("*" matches every name).
// Whether text can be an entry of the extension list beside the listed ones: the list is
// kept as the keys of a settings section, whose keys cannot hold "=", begin with "[", ";"
// or "#", keep blanks at their ends, or differ only in letter case.
bool StorableExtension(std::string_view text, const std::vector<std::string>& listed);

bool MatchesExtensions(std::string_view name, const std::vector<std::string>& extensions);

// Appends prefix + name for the matching files of folder (hidden files included), then,
// when recurse, the results of its subfolders that are neither hidden nor symbolic links,
// each in the order the file system gives them. A stop requested through run ends the
// walk where it is.
void SearchFolder(const std::string& folder, const std::vector<std::string>& extensions,
                  bool recurse, const std::string& prefix, std::vector<std::string>& out,
                  RunControl& run);

// The whole search: unchecks nested entries when recursing, collects the extensions,
// removes checked entries that are not existing folders, and searches the others in order.
// A folder entry that lacks its trailing "/" is searched with one added.
// A stop requested through run ends the search with what it has found so far, which found
// holds as it grows (a window shows the count while it searches).
void SearchFiles(std::vector<CheckedEntry>& folders, const std::vector<CheckedEntry>& extensions,
                 bool recurse, RunControl& run, std::vector<std::string>& found);
std::vector<std::string> SearchFiles(std::vector<CheckedEntry>& folders,
                                     const std::vector<CheckedEntry>& extensions, bool recurse,
                                     RunControl& run);

// The facts shown in the file list for one found path.
struct FoundFile {
    std::int64_t size = -1;              // -1 when the file cannot be opened for reading
    std::optional<std::time_t> changed;  // last change
};
FoundFile DescribeFile(const std::string& path);

}  // namespace qv
