/*
 * Checks the even-neighbour rule through progress percentages and through byte counts turned into
 * Kb.
 */
#include "core/Percent.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

std::vector<int> Steps(int n) {
    std::vector<int> out;
    for (int k = 0; k < n; ++k)
        out.push_back(ProgressPercent(k, n));
    return out;
}

TEST(Percent, ProgressRoundsHalvesToEven) {
    // 1 of 8 is 12.5 and goes to 12; 3 of 8 is 37.5 and goes to 38.
    EXPECT_EQ(Steps(8), (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(Steps(3), (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(Steps(1), std::vector<int>{100});
    EXPECT_EQ(ProgressPercent(0, 1000000), 0);
}

TEST(Percent, KilobytesRoundHalvesToEven) {
    // 1536 bytes are 1.5 Kb and 2560 are 2.5 Kb: both give 2.
    const struct {
        std::int64_t bytes, kb;
    } rows[] = {
        {1536, 2}, {2560, 2}, {512, 0}, {513, 1}, {3584, 4}, {0, 0}, {5'000'000'000LL, 4'882'812}};
    for (const auto& r : rows)
        EXPECT_EQ(RoundHalfEven(r.bytes, 1024), r.kb) << r.bytes;
}

}  // namespace
}  // namespace qv
