// Runs a fuzz target without libFuzzer: a few thousand inputs made of random bytes and of
// pieces of the formats the targets read, so every compiler's build tries each target.
// The real fuzzing is scripts/fuzz.sh, with clang's libFuzzer.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2000;
    static constexpr std::string_view kPieces[] = {
        "<",        ">",        "<body>", "</body>",  "<pre>",    "</pre>",  "<a href=", "</a>",
        "<p",       "<script",  "<form",  "<!--",     "-->",      "&#",      "&amp;",    ";",
        "\r\n",     "\n",       "\r",     " ",        "  ",       "http://", "@",        "[",
        "]",        "=",        "ID3",    "\x03\x00", "\x04\x00", "TIT2",    "TXXX",     "COMM",
        "\xff\xfb", "\xff\xe3", "Xing",   "VBRI",     "LAME",     "TAG",     "#EXTM3U",  ".mp3",
        "/",        "\0",       "\x7f",   "\xc3\xa9", "\xff",
    };
    std::mt19937 rng(12345);
    std::string input;
    for (long run = 0; run < runs; ++run) {
        input.clear();
        const int parts = static_cast<int>(rng() % 64);
        for (int p = 0; p < parts; ++p) {
            if (rng() % 3 == 0) {
                const int n = static_cast<int>(rng() % 16);
                for (int i = 0; i < n; ++i)
                    input += static_cast<char>(rng());
            } else {
                input += kPieces[rng() % std::size(kPieces)];
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
    return 0;
}
