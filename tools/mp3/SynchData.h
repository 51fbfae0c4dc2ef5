// The byte-level primitives of ID3v2 tags and MPEG headers: synch-safe integers (seven
// bits a byte, so no size can look like a frame sync), big-endian integers, and undoing
// unsynchronisation. Shared by the tag and stream readers and by their tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::synchdata {

// The 28-bit value of four synch-safe bytes: the low seven bits of each, the most
// significant byte first. The top bit of each byte is ignored.
inline std::uint32_t ReadSynchSafe(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0] & 0x7Fu} << 21) | (std::uint32_t{bytes[1] & 0x7Fu} << 14) |
           (std::uint32_t{bytes[2] & 0x7Fu} << 7) | (bytes[3] & 0x7Fu);
}
// The same for the four bytes at at (the caller makes sure they are there).
inline std::uint32_t ReadSynchSafe(std::string_view bytes, std::size_t at) {
    return ReadSynchSafe(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

// The value of count bytes (1 to 4), the most significant first.
inline std::uint32_t ReadBigEndian(const std::uint8_t* bytes, int count = 4) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}
// The same for the count bytes at at (the caller makes sure they are there).
inline std::uint32_t ReadBigEndian(std::string_view bytes, std::size_t at, int count = 4) {
    return ReadBigEndian(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), count);
}

// Appends the low 28 bits of value as four synch-safe bytes; higher bits are dropped.
inline void AppendSynchSafe(std::string& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out += static_cast<char>((value >> shift) & 0x7F);
}
inline std::string SynchSafeBytes(std::uint32_t value) {
    std::string out;
    AppendSynchSafe(out, value);
    return out;
}

// Appends the low count bytes (1 to 4) of value, the most significant first.
inline void AppendBigEndian(std::string& out, std::uint32_t value, int count = 4) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}
inline std::string BigEndianBytes(std::uint32_t value, int count = 4) {
    std::string out;
    AppendBigEndian(out, value, count);
    return out;
}

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its zero byte. Only the zero of
// the pair goes: 0xFF 0x00 0x00 gives 0xFF 0x00.
std::string Resynchronise(std::string_view data);

}  // namespace qv::synchdata
