// NextPlace against a fresh FindText for every question, over random texts and walks that
// go forwards, stand still and jump back.
#include "core/TextScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv {
namespace {

TEST(NextPlace, AnswersEveryQuestionAsAFreshSearchWould) {
    std::mt19937 random(20261215);
    const std::string letters = "aAbB<>/";
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 60, ' ');
        for (char& c : text)
            c = letters[random() % letters.size()];
        const std::string needle = round % 2 ? "</b>" : "aB";
        NextPlace next(text, needle);
        std::size_t from = 0;
        for (int question = 0; question < 40; ++question) {
            switch (random() % 4) {
                case 0:
                    from = random() % (text.size() + 2);  // a jump, back or beyond the end
                    break;
                case 1:
                    break;  // the same question again
                default:
                    from += random() % 4;
            }
            ASSERT_EQ(next.From(from), FindText(text, needle, from))
                << "text \"" << text << "\" needle \"" << needle << "\" from " << from;
        }
    }
}

}  // namespace
}  // namespace qv
