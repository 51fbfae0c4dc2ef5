// Short dates through the C library's locale: strftime and strptime with %x.
#include "core/ShortDate.h"

#include <cstring>
#include <string>

namespace qv {

std::string ShortDateString(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, "%x", &tm);
    return std::string(buf, n);
}

std::optional<std::time_t> ParseShortDate(std::string_view text) {
    const std::string s(text);
    std::tm tm{};
    const char* end = strptime(s.c_str(), "%x", &tm);
    // Text left over after a valid date makes the whole input invalid.
    if (!end || *end != '\0')
        return std::nullopt;
    // The zeroed time fields mean midnight; -1 lets mktime decide whether summer time applies,
    // where 0 would put summer dates an hour late.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return t;
}

}  // namespace qv
