// The locale's short date form (strftime's %x) for a file's date, and back for sorting.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The date (no time of day) of t in local time, in the LC_TIME locale's %x form.
std::string ShortDateString(std::time_t t);
// Reads a text written by ShortDateString back into a time (local midnight).
std::optional<std::time_t> ParseShortDate(std::string_view text);

}  // namespace qv
