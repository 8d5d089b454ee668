#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "diag/Hex.h"

namespace {

template <typename Integer>
std::string hexOf(Integer number) {
    std::ostringstream text;
    text << Hex{number};
    return text.str();
}

// Ports, bytes and sizes alike: upper case, no padding; a negative number as
// its unsigned 32-bit value, on every platform.
TEST(HexTest, WritesUpperCaseWithoutPadding) {
    EXPECT_EQ("0", hexOf(0));
    EXPECT_EQ("81", hexOf(129));
    EXPECT_EQ("AB", hexOf(std::uint8_t{0xAB}));
    EXPECT_EQ("7FFFFFFF", hexOf(0x7FFFFFFF));
    EXPECT_EQ("FFFFFFFF", hexOf(-1));
    EXPECT_EQ("FFFFFFFF", hexOf(std::uint32_t{0xFFFFFFFF}));
}

// What follows on the line is written as the stream was set before.
TEST(HexTest, LeavesTheStreamsBaseAndCaseAsTheyWere) {
    std::ostringstream decimal;
    decimal << Hex{255} << " " << 255;
    EXPECT_EQ("FF 255", decimal.str());

    std::ostringstream lowerHex;
    lowerHex << std::hex << Hex{171} << " " << 171;
    EXPECT_EQ("AB ab", lowerHex.str());
}

}  // namespace
