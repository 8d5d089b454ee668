/*
 * Tests the eight-byte configuration id that goes in front of a datagram, and the filter that
 * limits which packet types reach the factory while commissioning. Both sit behind process-wide
 * instances, so each test sets the digits or the factory it needs first, and the filter tests end
 * with no factory and mode 0. A recording sink takes the factory's place and notes the port and
 * type code of what gets through.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "comms/ConfigIdFilter.h"
#include "comms/DezeduFactoryFilter.h"
#include "diag/Debug.h"
#include "sim/fixtures/comms/PingResponder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void useDigits(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const std::uint8_t digits[ConfigIdFilter::DIGITS] = {a, b, c};
    ConfigIdFilter::instance().init(digits);
}

TEST(ConfigurationId, PrintsAndComparesAllEightBytes) {
    std::ostringstream text;
    // The 10 is printed after the id with std::hex still requested by the test; it would come out
    // as "a" unless printing the id left the stream in decimal.
    text << std::hex << ConfigurationId(0x12, 0x34, 0x56) << ' ' << 10;
    EXPECT_EQ("[0x01:0x00:0x00:123456:0xAA:0xA0] 10", text.str());

    useDigits(0x12, 0x34, 0x56);
    const Bytes local = {0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0};
    EXPECT_EQ(1, ConfigIdFilter::instance().isLocalConfigId(local.data()));
    for (size_t i = 0; i < local.size(); ++i) {
        Bytes other = local;
        // One bit is flipped in each byte in turn, so a comparison that left out a byte, even one
        // of the constant ones, would fail at that index.
        other[i] ^= 0x01;
        EXPECT_EQ(0, ConfigIdFilter::instance().isLocalConfigId(other.data())) << "byte " << i;
    }
}

TEST(ConfigurationId, IsAddedInFrontAndTakenOff) {
    useDigits(0x12, 0x34, 0x56);
    Bytes packet(10, 0x5A);
    Bytes datagram(18);
    std::uint32_t length = 10;
    // The length goes in as the packet's 10 and comes back as 18, the packet plus 8 id bytes, so
    // the target buffer needs that much room.
    ConfigIdFilter::instance().prependConfigId(&length, packet.data(), datagram.data());
    EXPECT_EQ(18u, length);
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0xAA, 0xA0}),
              Bytes(datagram.begin(), datagram.begin() + 8));

    // Removal works in place: the ten packet bytes move to the front of the same buffer and the
    // length drops from 18 to 10.
    ConfigIdFilter::instance().removeConfigId(&length, datagram.data());
    EXPECT_EQ(10u, length);
    EXPECT_EQ(packet, Bytes(datagram.begin(), datagram.begin() + 10));

    testing::internal::CaptureStdout();
    // Five bytes cannot hold the eight-byte id, so the length stays as it was and a line is
    // printed.
    std::uint32_t shortLength = 5;
    ConfigIdFilter::instance().removeConfigId(&shortLength, datagram.data());
    EXPECT_EQ(5u, shortLength);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(
                  "ConfigIdFilter::instance().removeConfigId() - Invalid ID Size"));
}

class Recorder : public PacketSink {
public:
    // The type code is the fourth byte. It is read without a look at the length, so a shorter
    // packet must be stopped before it gets here.
    void createPacket(int, int port, const std::uint8_t* bytes) override {
        seen.emplace_back(port, bytes[3]);
    }
    std::vector<std::pair<int, int>> seen;
};

// The type codes let through while the unit is commissioned, and no others.
const std::vector<int> WHILE_COMMISSIONING = {0x43, 0x46, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                                              0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x60, 0x67,
                                              0x69, 0x6B, 0x6C, 0x80, 0x8B, 0x8C, 0xA8};

TEST(CommissioningFilter, PassesOnlyItsTypesWhileCommissioning) {
    Recorder factory;
    DezeduFactoryFilter& filter = DezeduFactoryFilter::instance();
    filter.setFactory(&factory);
    auto offerEveryCode = [&] {
        // The counter is an int because a byte would wrap from 0xFF to 0 and the loop would not
        // end.
        for (int type = 0; type < 0x100; ++type) {
            const Bytes packet = {0x60, 0x60, 0x01, static_cast<std::uint8_t>(type)};
            filter.createPacket(4, 3, packet.data());
        }
    };
    auto typesSeen = [&factory] {
        std::vector<int> types;
        for (const auto& [port, type] : factory.seen) {
            EXPECT_EQ(3, port);
            types.push_back(type);
        }
        return types;
    };
    offerEveryCode();
    EXPECT_EQ(0x100u, typesSeen().size());

    factory.seen.clear();
    ASSERT_EQ(1, filter.setOperatingMode(1));
    Debug::instance().addSwitch(Debug::ETHERNET);
    testing::internal::CaptureStdout();
    offerEveryCode();
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("** Packet  0x[70] not allowed."));
    // The codes are offered in ascending order, so the expected list must be kept ascending too
    // for the two vectors to be equal.
    EXPECT_EQ(WHILE_COMMISSIONING, typesSeen());

    // Mode 2 is refused with 0, and the mode in force stays 1.
    EXPECT_EQ(0, filter.setOperatingMode(2));
    EXPECT_EQ(1, filter.getOperatingMode());
    ASSERT_EQ(1, filter.setOperatingMode(0));
    filter.setFactory(nullptr);
}

TEST(CommissioningFilter, APacketWithNoFactoryToTakeItIsDroppedWithALine) {
    DezeduFactoryFilter::instance().setFactory(nullptr);
    const Bytes status = {0x60, 0x60, 0x01, 0x46};
    testing::internal::CaptureStdout();
    DezeduFactoryFilter::instance().createPacket(4, 130, status.data());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "DezeduFactoryFilter::createPacket  -  no packet factory; "
                                     "packet of 4 bytes from port 130 dropped\n"));
}

TEST(CommissioningFilter, PacketsShorterThanAHeaderNeverReachTheFactory) {
    Recorder factory;
    DezeduFactoryFilter::instance().setFactory(&factory);
    const Bytes three = {0x60, 0x60, 0x00};
    // Both modes are tried, since the length and null checks must hold whether or not the type
    // list applies.
    for (int mode : {0, 1}) {
        DezeduFactoryFilter::instance().setOperatingMode(mode);
        DezeduFactoryFilter::instance().createPacket(3, 1, three.data());
        DezeduFactoryFilter::instance().createPacket(0, 1, three.data());
        DezeduFactoryFilter::instance().createPacket(4, 1, nullptr);
    }
    EXPECT_TRUE(factory.seen.empty());
    DezeduFactoryFilter::instance().setOperatingMode(0);
    DezeduFactoryFilter::instance().setFactory(nullptr);
}

}  // namespace
