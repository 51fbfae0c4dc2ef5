// The ID3v2 primitives alone, against bytes written out by hand: synch-safe and big-endian
// integers both ways at their boundaries, and undoing unsynchronisation.
#include "tools/mp3/SynchData.h"

#include <gtest/gtest.h>

namespace qv::synchdata {
namespace {

// A value and the bytes that stand for it; each row is checked in both directions.
struct IntegerCase {
    // RowName turns this into part of the test's name, so it must be unique within its suite and
    // hold only letters, digits and underscores.
    const char* name;
    std::uint32_t value;
    int count;  // bytes; synch-safe integers always have four
    // Rows with a zero byte give an explicit length, because a string built from a plain literal
    // would end at its first zero.
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name and not a
// dump of the struct.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << c.name;
}

std::string RowName(const ::testing::TestParamInfo<IntegerCase>& info) {
    return info.param.name;
}

class SynchSafe : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(SynchSafe, WritesAndReadsTheBytes) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(SynchSafeBytes(c.value), c.bytes);
    // Both overloads must agree: one takes an offset into a string, the other a bare pointer.
    EXPECT_EQ(ReadSynchSafe(c.bytes, 0), c.value);
    EXPECT_EQ(ReadSynchSafe(reinterpret_cast<const std::uint8_t*>(c.bytes.data())), c.value);
}

// The rows sit on both sides of the first two seven-bit steps: 0x7F still fits one byte, while
// 0x80 carries into the next as 1, 0. For 20000 the low three bytes are 1, 0x1C and 0x20: 1 *
// 16384 + 28 * 128 + 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, SynchSafe,
    ::testing::Values(IntegerCase{"Zero", 0, 4, std::string(4, '\0')},
                      IntegerCase{"LargestInOneByte", 0x7F, 4, std::string("\0\0\0\x7F", 4)},
                      IntegerCase{"SmallestInTwoBytes", 0x80, 4, std::string("\0\0\1\0", 4)},
                      IntegerCase{"LargestInTwoBytes", 0x3FFF, 4, std::string("\0\0\x7F\x7F", 4)},
                      IntegerCase{"SmallestInThreeBytes", 0x4000, 4, std::string("\0\1\0\0", 4)},
                      IntegerCase{"TwentyThousand", 20000, 4, std::string("\0\1\x1C\x20", 4)},
                      IntegerCase{"Largest", 0x0FFFFFFF, 4, "\x7F\x7F\x7F\x7F"}),
    RowName);

TEST(SynchSafeEdges, TopBitsAreIgnoredOnReadAndDroppedOnWrite) {
    EXPECT_EQ(ReadSynchSafe("\xFF\xFF\xFF\xFF", 0), 0x0FFFFFFFu);
    // With the top bits masked off the bytes are 0, 0, 1, 0, and that 1 counts 128.
    EXPECT_EQ(ReadSynchSafe(std::string("\x80\0\x81\x80", 4), 0), 0x80u);
    EXPECT_EQ(ReadSynchSafe(std::string("xx\0\0\1\0", 6), 2), 0x80u);
    // Bit 28 is the first that four groups of seven cannot hold, so nothing of this value is left.
    EXPECT_EQ(SynchSafeBytes(0x10000000), std::string(4, '\0'));
    EXPECT_EQ(SynchSafeBytes(0xFFFFFFFF), "\x7F\x7F\x7F\x7F");
    std::string out = "ID";
    AppendSynchSafe(out, 0x80);
    EXPECT_EQ(out, std::string("ID\0\0\1\0", 6));
}

class BigEndian : public ::testing::TestWithParam<IntegerCase> {};

// Here count matters: it goes to both directions, so a three-byte row writes and reads exactly
// three bytes.
TEST_P(BigEndian, WritesAndReadsTheBytes) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(BigEndianBytes(c.value, c.count), c.bytes);
    EXPECT_EQ(ReadBigEndian(c.bytes, 0, c.count), c.value);
    EXPECT_EQ(ReadBigEndian(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.count),
              c.value);
}

// 0x80 stays in one byte here, where the synch-safe form needs two.
INSTANTIATE_TEST_SUITE_P(
    Cases, BigEndian,
    ::testing::Values(IntegerCase{"Zero", 0, 4, std::string(4, '\0')},
                      IntegerCase{"EightBitsNotSeven", 0x80, 4, std::string("\0\0\0\x80", 4)},
                      IntegerCase{"ByteOrder", 0x12345678, 4, "\x12\x34\x56\x78"},
                      IntegerCase{"Largest", 0xFFFFFFFF, 4, "\xFF\xFF\xFF\xFF"},
                      IntegerCase{"ThreeBytes", 0x0A0B0C, 3, "\x0A\x0B\x0C"},
                      IntegerCase{"ThreeBytesLargest", 0xFFFFFF, 3, "\xFF\xFF\xFF"},
                      IntegerCase{"OneByte", 0xE0, 1, "\xE0"}),
    RowName);

TEST(BigEndianEdges, ReadsAtAnOffsetAndWritesOnlyTheLowBytes) {
    EXPECT_EQ(ReadBigEndian(std::string("ab\x01\x02\x03\x04", 6), 2), 0x01020304u);
    // For three bytes the first shift is 16, so the top byte 0x12 is not written.
    EXPECT_EQ(BigEndianBytes(0x12345678, 3), "\x34\x56\x78");
    std::string out = "TIT2";
    AppendBigEndian(out, 3);
    EXPECT_EQ(out, std::string("TIT2\0\0\0\3", 8));
}

struct UnsyncCase {
    const char* name;
    std::string data;
    std::string resynchronised;
};

void PrintTo(const UnsyncCase& c, std::ostream* os) {
    *os << c.name;
}

class Resynchronising : public ::testing::TestWithParam<UnsyncCase> {};

TEST_P(Resynchronising, DropsTheZeroOfEachFF00Pair) {
    const UnsyncCase& c = GetParam();
    EXPECT_EQ(Resynchronise(c.data), c.resynchronised);
}

// The rows fix what counts as a pair: in FF FF 00 the first FF is followed by another FF and stays
// as it is, and the second loses its zero. A zero before an FF, or an FF at the very end, forms no
// pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resynchronising,
    ::testing::Values(
        UnsyncCase{"Empty", "", ""}, UnsyncCase{"NoFF", "abc", "abc"},
        UnsyncCase{"PairAlone", std::string("\xFF\0", 2), "\xFF"},
        UnsyncCase{"PairInText", std::string("a\xFF\0\xE0z", 5), "a\xFF\xE0z"},
        UnsyncCase{"OnlyTheFirstZeroGoes", std::string("\xFF\0\0", 3), std::string("\xFF\0", 2)},
        UnsyncCase{"TwoPairsInARow", std::string("\xFF\0\xFF\0", 4), "\xFF\xFF"},
        UnsyncCase{"FFBeforeFFPair", std::string("\xFF\xFF\0", 3), "\xFF\xFF"},
        UnsyncCase{"ZeroBeforeFFStays", std::string("\0\xFF", 2), std::string("\0\xFF", 2)},
        UnsyncCase{"FFWithoutZeroStays", "\xFF\xE0", "\xFF\xE0"},
        UnsyncCase{"FFAtTheEndStays", "ab\xFF", "ab\xFF"}),
    [](const ::testing::TestParamInfo<UnsyncCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::synchdata
