/*
 * Parses into a type wider than int, then tests digits, overflow and range in one place, so each
 * refused text ends in the same RunError.
 */
#include "core/StrToInt.h"

#include <charconv>
#include <climits>
#include <string>

#include "core/RunError.h"

namespace qv {

int StrToInt(std::string_view text) {
    std::string_view digits = text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes a sign of its own; the one sign allowed was removed above.
    const bool allDigits = !digits.empty() && digits.front() >= '0' && digits.front() <= '9' &&
                           end == digits.data() + digits.size();
    // Negating before the range test lets "-2147483648" through while "2147483648" is refused.
    if (negative)
        value = -value;
    // Digits too many for long long leave value at 0; ec alone refuses them.
    if (!allDigits || ec != std::errc() || value < INT_MIN || value > INT_MAX)
        throw RunError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<int>(value);
}

}  // namespace qv
