// The code page decides how bytes become characters; Qt speaks UTF-16, core speaks bytes.
#include "i18n/QtText.h"

#include "core/CodePage.h"

namespace qv {

QString ToQString(std::string_view text) {
    const std::string utf8 = ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace qv
