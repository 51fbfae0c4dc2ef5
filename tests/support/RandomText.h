// Random texts for the model tests, which check fast code against a plain reading of its
// rules: up to 29 pieces drawn from a list of the snippets that matter to the rules.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace qv::test {

template <std::size_t N>
std::string RandomText(std::mt19937& random, const char* const (&pieces)[N]) {
    std::string text;
    const int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i)
        text += pieces[random() % N];
    return text;
}

}  // namespace qv::test
