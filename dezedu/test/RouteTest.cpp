/*
 * Checks how a Route stores its eight hops, takes new ones in pairs, writes them as one byte each
 * and prints them.
 */
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "dezedu/Route.h"

namespace {

using Bytes = std::array<std::uint8_t, 8>;

Bytes wire(const Route& r) {
    Bytes b{};
    r.getBytes(b.data());
    return b;
}

TEST(RouteTest, ConstructorsFillTheirHopsAndZeroTheRest) {
    EXPECT_EQ((Bytes{1, 0x81, 3, 1, 0, 0, 0, 0}), wire(Route(1, 0x81, 3, 1)));
    EXPECT_EQ((Bytes{2, 0x82, 0, 0, 0, 0, 0, 0}), wire(Route(2, 0x82)));
}

// Room runs out after two added pairs. The refused call must leave the route untouched, which the
// last comparison proves.
TEST(RouteTest, AddHopFillsTheSecondThenTheThirdUnitThenRefuses) {
    Route r(1, 0x81, 3, 0x85);
    EXPECT_TRUE(r.addHop(4, 2));
    EXPECT_EQ((Bytes{1, 0x81, 3, 0x85, 4, 2, 0, 0}), wire(r));
    EXPECT_TRUE(r.addHop(16, 1));
    EXPECT_EQ((Bytes{1, 0x81, 3, 0x85, 4, 2, 16, 1}), wire(r));
    EXPECT_FALSE(r.addHop(9, 9));
    EXPECT_EQ((Bytes{1, 0x81, 3, 0x85, 4, 2, 16, 1}), wire(r));
}

TEST(RouteTest, WireFormRoundTripsAndKeepsTheLowByteOfWideHops) {
    const Bytes in{0xFF, 0x80, 0x10, 0x01, 0xC0, 0x02, 0x03, 0x04};
    Route r(in.data());
    EXPECT_EQ(0xFFu, r.getHop(0));
    EXPECT_EQ(0x80u, r.getHop(1));
    EXPECT_EQ(in, wire(r));

    // A hop is kept at full width in memory and narrowed only by getBytes(): 0x1C1 reads back
    // whole but goes out as 0xC1.
    r.setHop(2, 0x1C1);
    EXPECT_EQ(0x1C1u, r.getHop(2));
    EXPECT_EQ(0xC1, wire(r)[2]);
}

TEST(RouteTest, PrintsHopsInHexWithoutLeadingZerosAndLeavesTheStreamInHex) {
    std::ostringstream os;
    os << Route(1, 0x81, 3, 1) << 255;
    EXPECT_EQ(" Route[0x1:0x81:0x3:0x1:0x0:0x0:0x0:0x0]ff", os.str());
}

}  // namespace
