// Rounding with halves going to the even neighbour, as progress and sizes in Kb use it.
#pragma once

#include <cstdint>

namespace qv {

// num / den rounded to the nearest integer, halves to the even neighbour (den > 0, num >= 0).
std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den);

// Progress after the file at 0-based position k of n: (k + 1) * 100 / n, halves to even.
inline int ProgressPercent(std::int64_t k, std::int64_t n) {
    return static_cast<int>(RoundHalfEven((k + 1) * 100, n));
}

}  // namespace qv
