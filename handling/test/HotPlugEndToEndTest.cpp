#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "comms/ConfigIdFilter.h"
#include "comms/Udp.h"
#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "platform/DriverRecords.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/handling/HotPlugUnit.h"

namespace keltest {
namespace {

using Station = OnCable<Desk, sim::PollingLink>;
using Pod = OnCable<sim::CipPeer, sim::AnsweringLink>;
using Cascade = OnCable<sim::KelPeer, sim::AnsweringLink>;

constexpr std::uint32_t SHARED = RouteHandler::SHARED;

UID uid(std::uint32_t type, std::uint8_t serial) {
    return UID(0x01, 0x02, 0x03, 0x12, 0x34, serial, type, 0x07);
}

const UID dov = uid(UID::DOV, 0x01);
const UID cip = uid(UID::CIP, 0x56);
const UID kel = uid(UID::KEL, 0x03);

// A station named "desk" on DOV-side port 1, recorded and named by the unit;
// every cable out and forgotten again after each test.
class HotPlugEndToEnd : public HotPlugUnit {
protected:
    void SetUp() override {
        HotPlugUnit::SetUp();
        desk_ = std::make_unique<Station>(board_.cable(1), dov, sim::unicodeText("desk"));
        plug(1);
        ASSERT_TRUE(eventually([] { return nameOn(1) == sim::unicodeText("desk"); }));
    }

    void TearDown() override {
        // Unplugged and forgotten, so that the next test finds its devices afresh.
        for (int port : {1, 2, 129, 130}) plug(port, false);
        EXPECT_TRUE(eventually([] {
            DynamicDB& db = DynamicDB::instance();
            for (int port : {1, 2, 129, 130}) {
                if (db.getLink(port) != nullptr) return false;
            }
            return db.getRemoteCips().empty();
        }));
        HotPlugUnit::TearDown();
    }

    Desk& desk() { return desk_->device; }

    // The station asks for a route to the computer on 129 and adds what it
    // is granted; true once the matrix switches it.
    bool route() {
        desk().send(wire(RouteRequestKel(cip, dov, SHARED, SHARED)));
        if (!desk().waitForReceived(RouteInfo::TYPE, ANSWER)) return false;
        const Route granted =
            read<RouteInfoKel>(received(desk(), RouteInfo::TYPE).back()).getRoute();
        EXPECT_EQ(hops(Route(1, 129, 1, 1)), hops(granted));
        desk().send(wire(RouteAddKel(cip, dov, granted, SHARED, SHARED)));
        return eventually([this] {
            const std::optional<sim::MatrixSwitch> now = board_.matrix().switchOf(0);
            return now && now->cipIndex == 0 && now->settings == platform::VIDEO_AND_POD;
        });
    }

    std::unique_ptr<Station> desk_;
};

// The name a CIP that reports none is given: its serial number in BCD, then blanks.
UnicodeString defaultName() {
    UnicodeString name = sim::unicodeText("123456");
    name.append(9, 0x2020);
    return name;
}

// A computer plugged in is named, its LED lit, and announced to the station;
// the station takes a route to it; the computer unplugged, the station is
// told its route is gone and the computer too, and the matrix is cleared.
TEST_F(HotPlugEndToEnd, ACipIsFoundNamedRoutedToAndLostWithTheStationTold) {
    const auto pod = std::make_unique<Pod>(board_.cable(129), cip, UnicodeString());
    plug(129);
    ASSERT_TRUE(eventually([] { return nameOn(129) == defaultName(); }));
    const std::optional<EventDeviceKel> on = awaitEvent(desk(), EventDevice::CIP_ON, cip);
    ASSERT_TRUE(on);
    EXPECT_EQ(defaultName(), on->getDeviceName());
    EXPECT_EQ(dov, on->getDestination());
    EXPECT_TRUE(eventually([this] { return board_.led(0) == 1; }));

    ASSERT_TRUE(route());

    plug(129, false);
    ASSERT_TRUE(desk().waitForReceived(RouteRemove::TYPE, ANSWER));
    for (const Bytes& packet : received(desk(), RouteRemove::TYPE)) {
        const RouteRemoveKel removed = read<RouteRemoveKel>(packet);
        EXPECT_EQ(dov, removed.getDovUid());
        EXPECT_EQ(cip, removed.getCipUid());
    }
    EXPECT_TRUE(awaitEvent(desk(), EventDevice::CIP_OFF, cip));
    EXPECT_TRUE(eventually([this] { return !board_.matrix().switchOf(0).has_value(); }));
    EXPECT_TRUE(eventually([] {
        const DynamicDB& db = DynamicDB::instance();
        return !nameOn(129) && db.isConnectedCip(cip) == 0 && db.inPortSwitched(1) == 0;
    }));
    EXPECT_TRUE(eventually([this] { return board_.led(0) == 0; }));
}

// The station's cable out while it holds a route: its switch goes, and the
// computer's link is left unused.
TEST_F(HotPlugEndToEnd, AStationUnpluggedWhileRoutedLeavesTheComputerFree) {
    const auto pod = std::make_unique<Pod>(board_.cable(129), cip, sim::unicodeText("pod"));
    plug(129);
    ASSERT_TRUE(eventually([] { return nameOn(129) == sim::unicodeText("pod"); }));
    ASSERT_TRUE(route());

    plug(1, false);
    EXPECT_TRUE(eventually([this] { return !board_.matrix().switchOf(0).has_value(); }));
    EXPECT_TRUE(eventually([] {
        DynamicDB& db = DynamicDB::instance();
        return db.isConnectedDov(dov) == 0 && db.inPortSwitched(1) == 0 &&
               db.isDovUsingLink(dov, 129) == 0 && db.linkUnused(129) == 1;
    }));
    EXPECT_EQ(1, board_.led(0)) << "the computer stays";
}

// Plugged in turn on the same port: a CIP's own name is kept (spaces too),
// an empty one or one of blank bytes (0x2020 characters) replaced by the
// default, and each is announced by the name recorded.
TEST_F(HotPlugEndToEnd, ACipIsAnnouncedByItsOwnNameOrTheDefault) {
    UnicodeString blankBytes;
    blankBytes.append(UnicodeString::MAX_LENGTH, 0x2020);
    UnicodeString spaces;
    spaces.append(UnicodeString::MAX_LENGTH, 0x20);
    struct Case {
        const char* what;
        UnicodeString reported, recorded;
    };
    for (const Case& c :
         {Case{"named", sim::unicodeText("pod"), sim::unicodeText("pod")},
          Case{"empty", UnicodeString(), defaultName()},
          Case{"blank bytes", blankBytes, defaultName()}, Case{"spaces", spaces, spaces}}) {
        SCOPED_TRACE(c.what);
        const std::size_t before = events(desk()).size();
        auto pod = std::make_unique<Pod>(board_.cable(129), cip, c.reported);
        plug(129);
        ASSERT_TRUE(eventually([&c] { return nameOn(129) == c.recorded; }));
        const std::optional<EventDeviceKel> on =
            awaitEvent(desk(), EventDevice::CIP_ON, cip, before);
        ASSERT_TRUE(on);
        EXPECT_EQ(c.recorded, on->getDeviceName());

        plug(129, false);
        ASSERT_TRUE(eventually([] { return DynamicDB::instance().isConnectedCip(cip) == 0; }));
        pod.reset();
    }
}

// A unit below reports the computers it reaches: each is recorded and
// announced, as is one that comes later; its cable out, all of them go.
TEST_F(HotPlugEndToEnd, AUnitBelowReportsItsComputersWhichGoWithItsCable) {
    const UID near = uid(UID::CIP, 0x61);
    const UID later = uid(UID::CIP, 0x62);
    const auto unit = std::make_unique<Cascade>(
        board_.cable(130), kel, sim::unicodeText("below"), 1, sim::KelPeer::BELOW,
        std::vector<sim::KelPeer::RemoteCip>{{near, sim::unicodeText("near")}});
    plug(130);
    ASSERT_TRUE(eventually([&near] {
        const DynamicDB& db = DynamicDB::instance();
        return db.isConnectedKel(kel) != 0 && db.isRemoteCip(near) != 0;
    }));
    EXPECT_TRUE(eventually([] { return nameOn(130) == sim::unicodeText("below"); }));
    const std::optional<EventDeviceKel> on = awaitEvent(desk(), EventDevice::CIP_ON, near);
    ASSERT_TRUE(on);
    EXPECT_EQ(sim::unicodeText("near"), on->getDeviceName());

    unit->device.reportCip({later, sim::unicodeText("later")}, true);
    ASSERT_TRUE(awaitEvent(desk(), EventDevice::CIP_ON, later));
    EXPECT_TRUE(eventually([&later] { return DynamicDB::instance().isRemoteCip(later) != 0; }));

    plug(130, false);
    EXPECT_TRUE(awaitEvent(desk(), EventDevice::CIP_OFF, near));
    EXPECT_TRUE(awaitEvent(desk(), EventDevice::CIP_OFF, later));
    EXPECT_TRUE(eventually([&near, &later] {
        const DynamicDB& db = DynamicDB::instance();
        return db.isConnectedKel(kel) == 0 && db.isRemoteCip(near) == 0 &&
               db.isRemoteCip(later) == 0;
    }));
}

// The management software listens on the unit's network: a station's cable
// out is told there as DOV OFF, with the station's name.
TEST_F(HotPlugEndToEnd, AStationUnpluggedIsToldToTheManagementGroupOverUdp) {
    if (!network_.ready()) GTEST_SKIP() << "no private network: " << network_.reason();
    const std::uint8_t digits[ConfigIdFilter::DIGITS] = {0x12, 0x34, 0x56};
    ConfigIdFilter::instance().init(digits);
    platform::UniqueFd listener;
    network_.run([&listener] {
        listener.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(DEZEDU_UDP_PORT);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    });

    plug(1, false);
    // Datagrams carry the configuration ID, then one packet.
    constexpr std::size_t ID_SIZE = 8;
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    std::optional<EventDeviceKel> off;
    while (!off && std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener.get(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        Bytes datagram(20000);
        const ssize_t n = ::recv(listener.get(), datagram.data(), datagram.size(), 0);
        if (n <= static_cast<ssize_t>(ID_SIZE + 3)) continue;
        const Bytes packet(datagram.begin() + ID_SIZE, datagram.begin() + n);
        if (packet[3] != EventDevice::TYPE) continue;
        const EventDeviceKel event = read<EventDeviceKel>(packet);
        if (event.getEventType() == EventDevice::DOV_OFF) off = event;
    }
    ASSERT_TRUE(off) << "no DOV OFF in time";
    EXPECT_EQ(dov, off->getDeviceUid());
    EXPECT_EQ(sim::unicodeText("desk"), off->getDeviceName());
    EXPECT_EQ(UID::MSA, off->getDestination().getType());
    EXPECT_TRUE(eventually([] { return DynamicDB::instance().isConnectedDov(dov) == 0; }));
}

}  // namespace
}  // namespace keltest
