#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "FactoryFixture.h"
#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "dezedu/MessageCatalogue.h"
#include "handling/PFKel.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace keltest {
namespace {

using namespace std::chrono_literals;
namespace peer = sim::peer;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

// One unit of two DOV-side and two CIP-side ports on the simulated board, with
// the packet factory as the communications' sink: a user station on port 1
// and a computer's pod on port 129. The live database is emptied again afterwards.
class FactoryEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        DynamicDB& db = DynamicDB::instance();
        db.setPortMap(PortMap(2, 2));
        ASSERT_EQ(1,
                  db.addConnectedDov(1, new Link(1, 1, new Device(dovA, sim::unicodeText("dov")))));
        ASSERT_EQ(1, db.addConnectedCip(
                         129, new Link(129, 1, new Device(cipA, sim::unicodeText("cip")))));
        DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
    }
    void TearDown() override {
        controller_.shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
        coretest::endRouteHandling({dovA});
        coretest::emptyLiveDatabase();
    }

    sim::NetworkSandbox& network_ = sim::programNetwork();
    sim::ScopedIdentity identity_{self};
    sim::Board board_{2, 2};
    CommsController controller_{PortMap(2, 2)};
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
};

TEST_F(FactoryEndToEnd, AMessageFromAUserStationToACabledComputerGoesOutOnTheComputersPort) {
    board_.stretchLinkTimeouts(10);  // the device's answers come in time under load
    ASSERT_EQ(1, controller_.startupComms());
    ASSERT_EQ(1, controller_.setOutportDeviceConnectedType(129, UID::CIP));
    sim::FakeCip pod(board_.cable(129));
    sim::FakeDov station(board_.cable(1));

    const Bytes message = addressed(0xC0, MessageCatalogue::kind(0xC0).size.size, cipA, dovA);
    EXPECT_EQ(peer::ackFrame(1, 0x01), station.sendData(1, message, ANSWER).value_or(Bytes{}));

    // The pod is polled all the while: look at each burst it receives until the message comes.
    bool forwarded = false;
    const auto deadline = std::chrono::steady_clock::now() + 2 * ANSWER;
    for (size_t n = 1; !forwarded && std::chrono::steady_clock::now() < deadline &&
                       pod.waitForReceived(n, ANSWER);
         ++n) {
        const std::optional<peer::Frame> frame = peer::decode(pod.received()[n - 1]);
        forwarded = frame && frame->type() == peer::DATA && frame->body == message;
    }
    EXPECT_TRUE(forwarded);
}

}  // namespace
}  // namespace keltest
