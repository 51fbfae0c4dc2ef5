// Locations of the program's files: a portable copy keeps everything beside the
// executable; an installed copy reads <prefix>/share/quorvane and writes to XDG config.
#include "core/AppPaths.h"

#include "core/SafeFolders.h"

#include <unistd.h>

#include <cstdlib>

namespace qv {
namespace {

std::filesystem::path& Override() {
    static std::filesystem::path dir;
    return dir;
}

std::filesystem::path AppDir() {
    return Override().empty() ? ExecutableDir() : Override();
}

// "name" beside the executable when it is there, else in <prefix>/share/quorvane.
std::filesystem::path DataDir(const char* name) {
    const auto beside = AppDir() / name;
    std::error_code ec;
    if (!Override().empty() || std::filesystem::is_directory(beside, ec))
        return beside;
    const auto shared = AppDir().parent_path() / "share" / "quorvane" / name;
    return std::filesystem::is_directory(shared, ec) ? shared : beside;
}

}  // namespace

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path SettingsPath() {
    // A copy with its own "lang" folder in a writable folder is portable; an installed
    // copy (shared data under <prefix>/share) keeps its settings in the user's config.
    const auto dir = AppDir();
    std::error_code ec;
    if (!Override().empty() ||
        (std::filesystem::is_directory(dir / "lang", ec) && ::access(dir.c_str(), W_OK) == 0)) {
        return dir / "quorvane.ini";
    }
    // Only a folder out of other users' reach: the settings of another user are never read.
    const std::filesystem::path config = OwnBase("XDG_CONFIG_HOME", ".config");
    if (config.empty())
        return {};
    return config / "quorvane" / "quorvane.ini";
}

std::filesystem::path LangDir() {
    return DataDir("lang");
}
std::filesystem::path DocsDir() {
    return DataDir("Docs");
}

void SetAppDirOverride(const std::filesystem::path& dir) {
    Override() = dir;
}

}  // namespace qv
