/*
 * Takes times to text and back, checking that the day survives, that dates keep their order and
 * that other text is refused.
 */
#include "core/ShortDate.h"

#include <gtest/gtest.h>

#include <clocale>

namespace qv {
namespace {

TEST(ShortDate, ReadsBackWhatItWrites) {
    std::setlocale(LC_TIME, "C");
    for (std::time_t t :
         {std::time_t{0} + 86400 * 400, std::time_t{1700000000}, std::time_t{1900000000}}) {
        const std::string text = ShortDateString(t);
        ASSERT_FALSE(text.empty());
        const auto back = ParseShortDate(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(ShortDateString(*back), text);
        EXPECT_LE(*back, t);
        // A day on which clocks go back lasts 25 hours, so its midnight can lie almost 86400 +
        // 3600 seconds before t.
        EXPECT_GT(*back, t - 86400 - 3600);  // the same day, time of day dropped
    }
    EXPECT_LT(*ParseShortDate(ShortDateString(1700000000)),
              *ParseShortDate(ShortDateString(1800000000)));
    EXPECT_FALSE(ParseShortDate("not a date").has_value());
}

}  // namespace
}  // namespace qv
