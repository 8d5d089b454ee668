#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "dezedu/DevicePing.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/comms/PingResponder.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using namespace std::chrono_literals;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 20s;

constexpr auto uid = &sim::testUid;

// The behavioural peers on the unit's own link threads: a station on DOV-side
// port 1 and a pod on CIP-side port 130, with a factory that answers pings.
class PeersOnTheUnitsLinks : public ::testing::Test {
protected:
    void SetUp() override { DezeduFactoryFilter::instance().setFactory(&factory_); }
    void TearDown() override {
        controller_.shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
    }
    // Waits until the factory received `packet` on `port`.
    bool receivedFrom(int port, const PingResponder::Packet& packet) {
        const auto deadline = std::chrono::steady_clock::now() + ANSWER;
        for (size_t n = 1; std::chrono::steady_clock::now() < deadline; ++n) {
            if (!factory_.waitFor(n, ANSWER)) return false;
            const auto [from, bytes] = factory_.received()[n - 1];
            if (from == port && bytes == packet) return true;
        }
        return false;
    }

    sim::NetworkSandbox network_;
    sim::ScopedIdentity identity_{uid(UID::KEL, 0x40)};
    sim::Board board_{2, 2};
    PingResponder factory_;
    CommsController controller_{PortMap(2, 2)};
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
};

TEST_F(PeersOnTheUnitsLinks, AStationAndAPodTalkToTheUnitsLinkThreads) {
    board_.stretchLinkTimeouts(10);  // the device's answers come in time under load
    ASSERT_EQ(1, controller_.startupComms());

    const UID station = uid(UID::DOV, 1);
    sim::DovPeer desk(station, sim::unicodeText("desk"), 4);
    sim::PollingLink deskLink(board_.cable(1), desk);
    EXPECT_TRUE(receivedFrom(1, PingResponder::ping()));
    EXPECT_TRUE(desk.waitForReceived(DeviceEcho::TYPE, ANSWER));

    const UID pod = uid(UID::CIP, 2);
    sim::CipPeer computer(pod, UnicodeString(), 2);
    sim::AnsweringLink podLink(board_.cable(130), computer);
    ASSERT_EQ(1, controller_.setOutportDeviceConnectedType(130, UID::CIP));
    const PingResponder::Packet ping = PingResponder::ping();
    controller_.queueBytes(130, static_cast<int>(ping.size()), ping.data());
    PingResponder::Packet echo = {0x70, 0x70, 0x0A, 0x71, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    pod.getBytes(echo.data() + 4);
    EXPECT_TRUE(receivedFrom(130, echo));
}

}  // namespace
