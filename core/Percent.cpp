/*
 * Compares twice the remainder with den, so rounding needs no floating point: 5/2 gives 2.
 */
#include "core/Percent.h"

namespace qv {

std::int64_t RoundHalfEven(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    const std::int64_t twiceRest = 2 * (num % den);
    if (twiceRest > den || (twiceRest == den && (q % 2) != 0))
        ++q;
    return q;
}

}  // namespace qv
