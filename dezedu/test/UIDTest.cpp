/*
 * Checks the eight-byte UID: which type bytes it accepts, how it converts to and from bytes, how
 * it compares and orders, and how it prints. Most tests build UIDs from raw bytes or from eight
 * numbers and compare the result through getBytes(), the getters or a stream. Ordering matters
 * beyond the operators themselves, since UIDs serve as map keys.
 */
#include <gtest/gtest.h>

#include <array>
#include <iomanip>
#include <map>
#include <sstream>
#include <vector>

#include "dezedu/UID.h"

namespace {

using Bytes = std::array<std::uint8_t, 8>;

Bytes wire(const UID& uid) {
    Bytes b{};
    uid.getBytes(b.data());
    return b;
}

// An unlisted type becomes 0x00 and is not rounded to a near one: 0x11 does not turn into 0x10.
// The change happens on reading, so the getter and the written bytes agree, and the other seven
// bytes stay as they were.
TEST(UIDTest, TypeByteKeepsOnlyDeviceTypesAndGroups) {
    struct Case {
        std::uint8_t in;
        std::uint32_t kept;
    } cases[] = {
        {0x00, 0x00}, {0x10, 0x10}, {0x20, 0x20}, {0x30, 0x30}, {0x40, 0x40},
        {0x50, 0x50}, {0x60, 0x60}, {0x70, 0x70}, {0x80, 0x80}, {0xF0, 0xF0},
        {0xF1, 0xF1}, {0xF3, 0xF3}, {0xF5, 0xF5}, {0xFF, 0xFF}, {0x11, 0x00},
        {0x90, 0x00}, {0x91, 0x00}, {0xF6, 0x00}, {0xFE, 0x00}, {0x0F, 0x00},
    };
    for (const Case& c : cases) {
        const Bytes in{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, c.in, 0x07};
        UID uid(in.data());
        EXPECT_EQ(c.kept, uid.getType()) << std::hex << int(c.in);
        const Bytes out{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, static_cast<std::uint8_t>(c.kept),
                        0x07};
        EXPECT_EQ(out, wire(uid)) << std::hex << int(c.in);
    }
}

TEST(UIDTest, WireFormRoundTripsAllOtherBytesUnchanged) {
    const Bytes in{0xFF, 0x80, 0x7F, 0x99, 0x00, 0xAB, 0x40, 0xFE};
    UID uid(in.data());
    EXPECT_EQ(0xFFu, uid.getByte0());
    EXPECT_EQ(0x80u, uid.getByte1());
    EXPECT_EQ(0x7Fu, uid.getByte2());
    EXPECT_EQ(0x99u, uid.getByte3());
    EXPECT_EQ(0x00u, uid.getByte4());
    EXPECT_EQ(0xABu, uid.getByte5());
    EXPECT_EQ(0x40u, uid.getType());
    EXPECT_EQ(0xFEu, uid.getByte7());
    EXPECT_EQ(in, wire(uid));
}

// The type is narrowed like the rest: 0x120 goes out as 0x20, which is a listed type.
TEST(UIDTest, ValuesWiderThanAByteAreWrittenAsTheirLowByte) {
    UID uid(0x1A1, 0x2B2, 0x3C3, 4, 5, 6, 0x120, 0x1FF);
    EXPECT_EQ((Bytes{0xA1, 0xB2, 0xC3, 4, 5, 6, 0x20, 0xFF}), wire(uid));
}

TEST(UIDTest, TypeConstructorAndPredicates) {
    EXPECT_TRUE(UID(0x20).isKel());
    EXPECT_FALSE(UID(0x20).isCip());
    EXPECT_TRUE(UID(0x10).isCip());
    EXPECT_FALSE(UID(0x10).isKel());
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 0xF1, 0}), wire(UID(UID::EVERY_DOV)));
    // Going through all 256 values shows that group types such as EVERY_DOV do not count as switch
    // devices.
    for (int type = 0; type < 0x100; ++type) {
        const bool device = type == UID::CIP || type == UID::KEL || type == UID::DOV;
        EXPECT_EQ(device, UID(type).isSwitchDevice()) << type;
    }

    const Bytes zeros{};
    // A default UID, one read from eight zero bytes, one of type 0 and a cleared one are all
    // equal, so comparing with UID() tests for an unset value.
    EXPECT_EQ(UID(), UID(zeros.data()));
    EXPECT_EQ(UID(), UID(0));

    UID some(1, 2, 3, 4, 5, 6, 0x40, 8);
    EXPECT_NE(UID(), some);
    some.clear();
    EXPECT_EQ(UID(), some);
}

TEST(UIDTest, EveryByteTakesPartInEquality) {
    const UID base(1, 2, 3, 4, 5, 6, 0x40, 8);
    // Each variant differs from the base in a single byte, so leaving any byte out of the
    // comparison makes one of them fail.
    const UID variants[] = {
        UID(9, 2, 3, 4, 5, 6, 0x40, 8), UID(1, 9, 3, 4, 5, 6, 0x40, 8),
        UID(1, 2, 9, 4, 5, 6, 0x40, 8), UID(1, 2, 3, 9, 5, 6, 0x40, 8),
        UID(1, 2, 3, 4, 9, 6, 0x40, 8), UID(1, 2, 3, 4, 5, 9, 0x40, 8),
        UID(1, 2, 3, 4, 5, 6, 0x10, 8), UID(1, 2, 3, 4, 5, 6, 0x40, 9),
    };
    for (const UID& v : variants) {
        EXPECT_FALSE(base == v) << v;
        // Unequal UIDs must also be ordered one way or the other; a map would otherwise treat them
        // as the same key.
        EXPECT_TRUE(base < v || v < base) << v;
    }
    EXPECT_TRUE(base == UID(1, 2, 3, 4, 5, 6, 0x40, 8));
}

TEST(UIDTest, OrderIsUnsignedByteOrder) {
    // 0x7F and 0x80 straddle the sign bit: compared as signed bytes, 0x80 would be negative and
    // come first.
    const Bytes lowByte0{0x7F, 0, 0, 0, 0, 0, 0, 0};
    const Bytes highByte0{0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(UID(lowByte0.data()) < UID(highByte0.data()));
    EXPECT_FALSE(UID(highByte0.data()) < UID(lowByte0.data()));

    const Bytes a{1, 2, 3, 4, 5, 6, 0x10, 1};
    const Bytes b{1, 2, 3, 4, 5, 6, 0x10, 2};
    EXPECT_TRUE(UID(a.data()) < UID(b.data()));
    EXPECT_FALSE(UID(b.data()) < UID(a.data()));
    // A UID must not be less than itself, which std::map requires of its ordering.
    EXPECT_FALSE(UID(a.data()) < UID(a.data()));

    // The high four bytes decide before the low four.
    const Bytes c{0, 0, 0, 0xFF, 0, 0, 0, 0};
    const Bytes d{0, 0, 1, 0x00, 0, 0, 0, 0};
    EXPECT_TRUE(UID(c.data()) < UID(d.data()));

    std::map<UID, int> table;
    // Inserted out of order on purpose, so the sequence 1, 2, 3 can only come from the key order.
    table[UID(b.data())] = 2;
    table[UID(highByte0.data())] = 3;
    table[UID(a.data())] = 1;
    std::vector<int> order;
    for (const auto& entry : table) order.push_back(entry.second);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

TEST(UIDTest, PrintsInHexAndReturnsTheStreamToDecimal) {
    const Bytes in{0x01, 0x02, 0x03, 0x12, 0x34, 0x56, 0x10, 0x00};
    std::ostringstream os;
    // Bytes 3 to 5 print as one group, 123456. The 255 that follows shows the stream is back in
    // decimal.
    os << UID(in.data()) << 255;
    EXPECT_EQ("[0x01:0x02:0x03:123456:0x10:0x00]255", os.str());

    std::ostringstream upper;
    // The stream is decimal afterwards even if it was in hex before, so a caller who wants hex has
    // to set it again.
    upper << std::hex << UID(0xAB, 0xCD, 0xEF, 0x0A, 0xBC, 0x0D, 0x20, 0xFF) << 255;
    EXPECT_EQ("[0xAB:0xCD:0xEF:0ABC0D:0x20:0xFF]255", upper.str());
}

TEST(UIDTest, PrintLeavesFillAndWidthSettingsAsFound) {
    std::ostringstream os;
    os.fill('*');
    // The UID pads with zeros although the fill is '*', so printing has to change the fill and put
    // it back. The width applies to the 7 alone.
    os << UID() << std::setw(3) << 7;
    EXPECT_EQ("[0x00:0x00:0x00:000000:0x00:0x00]**7", os.str());
}

}  // namespace
