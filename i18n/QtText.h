// Conversions between the program's texts (bytes of the chosen code page, as core/ and
// the engines keep them) and Qt's QString, for everything the windows show or read.
#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// A path of the file system as the windows show it, and back.
inline QString PathToQString(const std::filesystem::path& path) {
    return ToQString(path.native());
}
inline std::filesystem::path QStringToPath(const QString& text) {
    return FromQString(text);
}

}  // namespace qv
