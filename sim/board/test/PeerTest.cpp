#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/Transfer.h"
#include "dezedu/WireBytes.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/board/UpgradableDov.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

namespace peer = sim::peer;
using peer::Bytes;
using peer::wire;

// Generous: only a failing test waits it out.
constexpr long READ_MS = 5000;

UID uid(std::uint32_t type, std::uint8_t serial) {
    return UID(0x01, 0x02, 0x03, 0x12, 0x34, serial, type, 0x07);
}

const UID unit = uid(UID::KEL, 0x40);

template <class Message>
Message read(const Bytes& packet) {
    return Message(WireBytes(packet.data(), static_cast<int>(packet.size())));
}

Bytes nameRequest(const UID& device) {
    ConfigureKel request(device, ConfigureSetting::GET, Configure::NAME);
    request.setUids(device, unit);
    return wire(request);
}

Bytes unitsEcho(int port) {
    return wire(DeviceEchoKel(port, unit));
}

// The unit's end of a data link, speaking frames as its link threads do.
class UnitEnd {
public:
    explicit UnitEnd(const std::string& node) : fd_(platform::open(node.c_str(), O_RDWR)) {
        platform::ioctl(fd_.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, READ_MS);
    }
    void write(const Bytes& frame) { platform::write(fd_.get(), frame.data(), frame.size()); }
    std::optional<peer::Frame> read() {
        Bytes burst(512);
        const ssize_t n = platform::read(fd_.get(), burst.data(), burst.size());
        burst.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return peer::decode(burst);
    }
    // As the master: a packet out, and the acknowledge that comes back.
    std::uint8_t send(std::uint8_t sequence, const Bytes& packet) {
        write(peer::encode(peer::DATA | sequence, packet));
        const std::optional<peer::Frame> answer = read();
        return answer && answer->sequence() == sequence ? answer->ackCode() : 0;
    }
    // As the master: a poll, and the packet the device gives (acknowledged), if any.
    std::optional<Bytes> poll(std::uint8_t sequence) {
        write(peer::pollFrame(sequence));
        const std::optional<peer::Frame> answer = read();
        if (!answer || answer->sequence() != sequence || answer->type() != peer::DATA)
            return std::nullopt;
        write(peer::ackFrame(sequence, 0x01));
        return answer->body;
    }
    // As the slave: the next packet the device sends, answering its polls with
    // `reply` once and idle after.
    std::optional<Bytes> nextData(std::optional<Bytes> reply = std::nullopt) {
        for (int frames = 0; frames < 50; ++frames) {
            const std::optional<peer::Frame> frame = read();
            if (!frame) return std::nullopt;
            if (frame->type() == peer::ACK) continue;
            if (frame->type() == peer::DATA) {
                write(peer::ackFrame(frame->sequence(), 0x01));
                return frame->body;
            }
            if (reply) {
                write(peer::encode(peer::DATA | frame->sequence(), *reply));
                reply.reset();
            } else {
                write(peer::ackFrame(frame->sequence(), 0x04));
            }
        }
        return std::nullopt;
    }

private:
    platform::UniqueFd fd_;
};

UnicodeString blanks() {
    UnicodeString name;
    name.assign(15, 0x2020);
    return name;
}

// A pod answers the unit's ping with its echo and its name request with its
// name as it holds it, also when that is empty or blank.
TEST(BehaviouralPeers, APodAnswersThePingWithItsEchoAndTheNameRequestWithItsName) {
    for (const UnicodeString& name : {sim::unicodeText("pod"), UnicodeString(), blanks()}) {
        sim::Board board(1, 1);
        const UID pod = uid(UID::CIP, 1);
        sim::CipPeer device(pod, name, 3);
        sim::AnsweringLink link(board.cable(129), device);
        UnitEnd master("/dev/dlin0");

        master.write(peer::pollFrame(1));
        const std::optional<peer::Frame> idle = master.read();
        ASSERT_TRUE(idle);
        EXPECT_EQ(0x04, idle->ackCode());
        EXPECT_EQ(0x01, master.send(2, wire(DevicePingKel(129))));
        EXPECT_EQ(wire(DeviceEchoKel(3, pod)), master.poll(3).value_or(Bytes{}));
        EXPECT_EQ(0x01, master.send(4, nameRequest(pod)));
        const Bytes answer = master.poll(5).value_or(Bytes{});
        ASSERT_EQ(static_cast<size_t>(ConfigureName::STREAM_SIZE), answer.size());
        const auto response = read<ConfigureNameKel>(answer);
        EXPECT_EQ(ConfigureSetting::RESPONSE, response.getAction());
        EXPECT_EQ(unit, response.getDestination());
        EXPECT_EQ(pod, response.getSource());
        EXPECT_TRUE(response.getName() == name);
        EXPECT_FALSE(master.poll(6));
        EXPECT_EQ(2u, device.received().size());
        EXPECT_EQ(2u, device.sent().size());
    }
}

// A repeated packet (its acknowledge was lost) is acknowledged again, not taken twice.
TEST(BehaviouralPeers, APodTakesARepeatedPacketOnce) {
    sim::Board board(1, 1);
    sim::CipPeer device(uid(UID::CIP, 1), sim::unicodeText("pod"));
    sim::AnsweringLink link(board.cable(129), device);
    UnitEnd master("/dev/dlin0");
    EXPECT_EQ(0x01, master.send(7, wire(DevicePingKel(129))));
    EXPECT_EQ(0x01, master.send(7, wire(DevicePingKel(129))));
    EXPECT_EQ(1u, device.received().size());
    EXPECT_TRUE(master.poll(8));
    EXPECT_FALSE(master.poll(9));
}

// A user station pings first, then polls; it answers the unit's ping with its
// echo and the name request with its name.
TEST(BehaviouralPeers, AUserStationPingsFirstThenPollsAndAnswers) {
    sim::Board board(1, 1);
    const UID station = uid(UID::DOV, 2);
    sim::DovPeer device(station, sim::unicodeText("desk"), 5);
    sim::PollingLink link(board.cable(1), device, std::chrono::milliseconds(1));
    UnitEnd slave("/dev/dlout0");

    EXPECT_EQ(wire(DevicePingKel(5)), slave.nextData().value_or(Bytes{}));
    EXPECT_EQ(wire(DeviceEchoKel(5, station)),
              slave.nextData(wire(DevicePingKel(1))).value_or(Bytes{}));
    const Bytes answer = slave.nextData(nameRequest(station)).value_or(Bytes{});
    EXPECT_EQ(ConfigureName::TYPE, answer.size() > 3 ? answer[3] : 0);
    EXPECT_TRUE(read<ConfigureNameKel>(answer).getName() == sim::unicodeText("desk"));
    EXPECT_TRUE(device.waitForSent(ConfigureName::TYPE, std::chrono::milliseconds(READ_MS)));
}

// A unit below (on a CIP-side port) answers a ping with its echo and a ping
// back; the unit's echo names it, and it reports its computers, later ones
// as they go.
TEST(BehaviouralPeers, AUnitBelowAnswersAsAUnitAndReportsItsComputers) {
    sim::Board board(1, 1);
    const UID below = uid(UID::KEL, 7);
    const sim::KelPeer::RemoteCip a{uid(UID::CIP, 0xA), sim::unicodeText("a")};
    const sim::KelPeer::RemoteCip b{uid(UID::CIP, 0xB), sim::unicodeText("b")};
    sim::KelPeer device(below, sim::unicodeText("down"), 1, sim::KelPeer::BELOW, {a, b});
    sim::AnsweringLink link(board.cable(129), device);
    UnitEnd master("/dev/dlin0");

    EXPECT_EQ(0x01, master.send(1, wire(DevicePingKel(129))));
    EXPECT_EQ(wire(DeviceEchoKel(1, below)), master.poll(2).value_or(Bytes{}));
    EXPECT_EQ(wire(DevicePingKel(1)), master.poll(3).value_or(Bytes{}));
    EXPECT_FALSE(master.poll(4));
    EXPECT_EQ(0x01, master.send(5, unitsEcho(129)));
    std::uint8_t sequence = 6;
    for (const auto& cip : {a, b}) {
        const auto event = read<EventDeviceKel>(master.poll(sequence++).value_or(Bytes{}));
        EXPECT_EQ(EventDevice::CIP_ON, event.getEventType());
        EXPECT_EQ(cip.uid, event.getDeviceUid());
        EXPECT_TRUE(event.getDeviceName() == cip.name);
        EXPECT_EQ(unit, event.getDestination());
        EXPECT_EQ(below, event.getSource());
    }
    EXPECT_EQ(0x01, master.send(sequence++, nameRequest(below)));
    EXPECT_TRUE(read<ConfigureNameKel>(master.poll(sequence++).value_or(Bytes{})).getName() ==
                sim::unicodeText("down"));

    device.reportCip(a, false);
    const auto off = read<EventDeviceKel>(master.poll(sequence++).value_or(Bytes{}));
    EXPECT_EQ(EventDevice::CIP_OFF, off.getEventType());
    EXPECT_EQ(a.uid, off.getDeviceUid());
}

// A unit above (on a DOV-side port) pings first, as a unit's scanner does,
// and reports its computers once the unit has answered.
TEST(BehaviouralPeers, AUnitAbovePingsFirst) {
    sim::Board board(1, 1);
    const UID above = uid(UID::KEL, 8);
    const sim::KelPeer::RemoteCip c{uid(UID::CIP, 0xC), sim::unicodeText("c")};
    sim::KelPeer device(above, sim::unicodeText("up"), 129, sim::KelPeer::ABOVE, {c});
    sim::PollingLink link(board.cable(1), device, std::chrono::milliseconds(1));
    UnitEnd slave("/dev/dlout0");

    EXPECT_EQ(wire(DevicePingKel(129)), slave.nextData().value_or(Bytes{}));
    const auto event = read<EventDeviceKel>(slave.nextData(unitsEcho(1)).value_or(Bytes{}));
    EXPECT_EQ(EventDevice::CIP_ON, event.getEventType());
    EXPECT_EQ(c.uid, event.getDeviceUid());
}

// The update module's packets, from addresses 70 70: the upgrade request for
// a device, a sector and transfer complete.
Bytes upgradeRequest(const UID& device) {
    Bytes bytes{0x70, 0x70, 18, 0x45};
    bytes.resize(20);
    device.getBytes(bytes.data() + 4);
    unit.getBytes(bytes.data() + 12);
    bytes.push_back(0x12);
    return bytes;
}

Bytes sectorData(int number, std::uint8_t fill) {
    Bytes bytes{0x70, 0x70, 136, 0x06, 1, 0, 0, 0x83, 0x12};
    bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    bytes.push_back(static_cast<std::uint8_t>(number));
    bytes.resize(bytes.size() + 128, fill);
    return bytes;
}

const Bytes TRANSFER_COMPLETE{0x70, 0x70, 6, 0x06, 1, 0, 0, 1, 0x14};

Bytes sectorRequest(int number) {
    const std::uint8_t data[] = {3, 0x13, static_cast<std::uint8_t>(number >> 8),
                                 static_cast<std::uint8_t>(number)};
    return wire(TransferSendKel(1, 0, 4, data));
}

// A station that takes upgrades answers the module's ping with its echo (the
// identifier and one byte after it), and the upgrade request for it by asking
// for sector 0, each sector by asking for the next and transfer complete with
// a ping; it acknowledges each packet. A request for another device, and
// sectors outside an upgrade, get nothing.
TEST(BehaviouralPeers, AnUpgradableStationTakesTheImageSectorBySector) {
    sim::Board board(1, 1);
    const UID station = uid(UID::DOV, 3);
    sim::UpgradableDov device(station, sim::unicodeText("desk"), 5);
    sim::PollingLink link(board.cable(1), device, std::chrono::milliseconds(1));
    UnitEnd slave("/dev/dlout0");

    EXPECT_EQ(wire(DevicePingKel(5)), slave.nextData().value_or(Bytes{}));
    const Bytes echo = slave.nextData(Bytes{0x70, 0x70, 1, 0x70}).value_or(Bytes{});
    ASSERT_EQ(13u, echo.size());
    EXPECT_EQ(Bytes({0x70, 0x70, 10, 0x71}), Bytes(echo.begin(), echo.begin() + 4));
    EXPECT_EQ(station, UID(echo.data() + 4));

    EXPECT_FALSE(slave.nextData(upgradeRequest(uid(UID::DOV, 4))));
    EXPECT_FALSE(slave.nextData(sectorData(0, 0xA0)));
    EXPECT_EQ(sectorRequest(0), slave.nextData(upgradeRequest(station)).value_or(Bytes{}));

    // A data answer to a poll is acknowledged Ok under the poll's number.
    std::optional<peer::Frame> poll = slave.read();
    ASSERT_TRUE(poll);
    ASSERT_EQ(peer::POLL, poll->type());
    slave.write(peer::encode(peer::DATA | poll->sequence(), sectorData(0, 0xA0)));
    const std::optional<peer::Frame> acknowledge = slave.read();
    ASSERT_TRUE(acknowledge);
    EXPECT_EQ(peer::ACK, acknowledge->type());
    EXPECT_EQ(poll->sequence(), acknowledge->sequence());
    EXPECT_EQ(0x01, acknowledge->ackCode());

    EXPECT_EQ(sectorRequest(1), slave.nextData().value_or(Bytes{}));
    EXPECT_EQ(sectorRequest(2), slave.nextData(sectorData(1, 0xA1)).value_or(Bytes{}));
    EXPECT_EQ(wire(DevicePingKel(5)), slave.nextData(TRANSFER_COMPLETE).value_or(Bytes{}));
    ASSERT_TRUE(device.waitForUpgrades(1, std::chrono::milliseconds(READ_MS)));
    EXPECT_FALSE(slave.nextData(sectorData(2, 0xA2)));

    const std::vector<sim::UpgradableDov::Upgrade> upgrades = device.upgrades();
    ASSERT_EQ(1u, upgrades.size());
    EXPECT_TRUE(upgrades[0].complete);
    ASSERT_EQ(2u, upgrades[0].sectors.size());
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(s, upgrades[0].sectors[s].number);
        EXPECT_EQ(Bytes(128, static_cast<std::uint8_t>(0xA0 + s)), upgrades[0].sectors[s].data);
    }
}

}  // namespace
