// ASCII lower case for the hot loops that look at every byte of a text.
#pragma once

namespace qv {

// The lower case of an ASCII letter; every other byte stays as it is. Enough for tags and
// other ASCII needles: in both code pages an ASCII letter pairs only with ASCII. An addition
// rather than "| 0x20": it compiles to one lea into a fresh register in the hot loops.
constexpr unsigned char AsciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
constexpr char AsciiLower(char c) {
    return static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
}

}  // namespace qv
