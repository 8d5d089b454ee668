// The device-link library speaks a few DEZEDU messages with codes of its own;
// the unit's message catalogue must know each code as the same message, with
// the same layout. The two libraries are siblings that never see each other,
// so the test lives here, with the upgrades, the first library that uses both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/ByteArrayOutputStream.h"
#include "devicelink/HalvernUid.h"
#include "dezedu/Control.h"
#include "dezedu/DevicePing.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/Transfer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

HalvernUid halvernUid(const Bytes& bytes) {
    ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    HalvernUid uid;
    uid.readFrom(in);
    return uid;
}

// The DEZEDU message a device-link packet carries: its bytes after the
// link's own header byte.
Bytes messageOf(BdtpApplicationMessage* created) {
    const std::unique_ptr<BdtpApplicationMessage> packet(created);
    Ubyte bytes[BdtpPacket::MAX_PACKET_SIZE] = {};
    ByteArrayOutputStream out(bytes, BdtpPacket::MAX_PACKET_SIZE);
    packet->writeTo(&out);
    return Bytes(bytes + 1, bytes + out.size());
}

// Built as the catalogue builds a received message of its code.
template <class Message>
std::unique_ptr<Message> received(const Bytes& bytes) {
    const MessageKind& kind = MessageCatalogue::kind(bytes.at(3));
    EXPECT_EQ(Handling::BUILT, kind.handling);
    std::unique_ptr<Packet> packet =
        kind.build(WireBytes(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_TRUE(packet->isWhole());
    return std::unique_ptr<Message>(dynamic_cast<Message*>(packet.release()));
}

TEST(DeviceLinkCodesTest, EachCodeIsTheCataloguesMessageOfThatName) {
    const struct {
        int deviceLinkCode;
        std::uint32_t classCode;
        const char* name;
    } codes[] = {
        {BdtpApplicationMessage::DEVICE_PING, DevicePing::TYPE, "DevicePing"},
        {BdtpApplicationMessage::DEVICE_ECHO, DeviceEcho::TYPE, "DeviceEcho"},
        {BdtpApplicationMessage::UPGRADE_REQUEST, Control::TYPE, "Control"},
        {BdtpApplicationMessage::TRANSFER_MESSAGE, TransferSend::TYPE, "TransferSend"},
    };
    for (const auto& code : codes) {
        EXPECT_EQ(code.classCode, static_cast<std::uint32_t>(code.deviceLinkCode)) << code.name;
        const MessageKind& kind =
            MessageCatalogue::kind(static_cast<std::uint32_t>(code.deviceLinkCode));
        ASSERT_TRUE(kind.hasClass()) << code.name;
        EXPECT_EQ(std::string(code.name), kind.name);
    }
    EXPECT_EQ(Control::UPGRADE_FIRMWARE,
              static_cast<std::uint32_t>(BdtpApplicationMessage::UPGRADE_FIRMWARE));
    EXPECT_EQ(Packet::PLAIN_HEADER, static_cast<std::uint32_t>(BdtpApplicationMessage::ADDRESS));
}

TEST(DeviceLinkCodesTest, TheDeviceLinksMessagesReadAsTheCataloguesClasses) {
    const Bytes dovBytes = {0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x40, 0x41};
    const Bytes kelBytes = {0x01, 0x1A, 0x24, 0x65, 0x43, 0x21, 0x20, 0x21};
    const HalvernUid dov = halvernUid(dovBytes);
    const HalvernUid kel = halvernUid(kelBytes);

    const auto echo =
        received<DeviceEcho>(messageOf(BdtpApplicationMessage::createDeviceEcho(0, kel, 0x83)));
    ASSERT_NE(nullptr, echo);
    EXPECT_EQ(UID(kelBytes.data()), echo->getRemoteUid());
    EXPECT_EQ(0x83, echo->getRemotePort());

    const auto request = received<Control>(messageOf(BdtpApplicationMessage::createUpgradeRequest(
        0, kel, dov, BdtpApplicationMessage::UPGRADE_FIRMWARE)));
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(UID(dovBytes.data()), request->getDestination());
    EXPECT_EQ(UID(kelBytes.data()), request->getSource());
    EXPECT_EQ(Control::UPGRADE_FIRMWARE, request->getPurpose());

    // A transfer message's data is its count and then that many bytes.
    Ubyte sector[BdtpApplicationMessage::SECTOR_SIZE] = {};
    sector[0] = 0xAB;
    const auto data = received<TransferSend>(messageOf(BdtpApplicationMessage::createSectorData(
        0, 0x0102, sector, BdtpApplicationMessage::SECTOR_DATA)));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(static_cast<std::uint32_t>(BdtpApplicationMessage::FIRMWARE_TRANSFER),
              data->getTransferType());
    EXPECT_EQ(0u, data->getBlock());
    const Bytes carried = data->getData();
    ASSERT_EQ(static_cast<std::size_t>(1 + 3 + BdtpApplicationMessage::SECTOR_SIZE),
              carried.size());
    EXPECT_EQ((Bytes{3 + BdtpApplicationMessage::SECTOR_SIZE, BdtpApplicationMessage::SECTOR_DATA,
                     0x01, 0x02, 0xAB}),
              Bytes(carried.begin(), carried.begin() + 5));
}

}  // namespace
