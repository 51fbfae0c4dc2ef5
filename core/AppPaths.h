// Where the settings file, the language files and the documentation are: beside the
// executable for a portable copy, else the XDG config folder and <prefix>/share/quorvane.
#pragma once

#include <filesystem>

namespace qv {

// Folder of the running executable (from /proc/self/exe).
std::filesystem::path ExecutableDir();
// "quorvane.ini" beside the executable when that folder is writable, else
// $XDG_CONFIG_HOME/quorvane/quorvane.ini (~/.config when unset, the passwd entry's home
// without HOME), where that folder is out of other users' reach; empty when none is.
std::filesystem::path SettingsPath();
// The folder "lang" beside the executable, else <prefix>/share/quorvane/lang.
std::filesystem::path LangDir();
// The folder "Docs" beside the executable, else <prefix>/share/quorvane/Docs.
std::filesystem::path DocsDir();

// For tests: a folder that replaces the executable's folder in the three lookups above.
void SetAppDirOverride(const std::filesystem::path& dir);

}  // namespace qv
