#include "comms/CommsController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/KelApp.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/test/PingResponder.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/dezedu/ScopedIdentity.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::FakeCip;
namespace peer = sim::peer;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

// Two DOV-side and two CIP-side ports, in a private network when the machine
// allows one, with the ping responder as the packet factory.
class Controller : public ::testing::Test {
protected:
    static bool ports() {
        KelApp::instance().setPortCounts(2, 2);
        return true;
    }
    void SetUp() override { DezeduFactoryFilter::instance().setFactory(&factory_); }
    void TearDown() override {
        controller().shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
    }
    static CommsController& controller() { return CommsController::instance(); }

    sim::NetworkSandbox network_;
    sim::ScopedIdentity identity_{UID(1, 2, 3, 4, 5, 6, 0x20, 7)};
    bool counted_ = ports();
    sim::Board board_{2, 2};
    PingResponder factory_;
};

// The data frame a station collects by polling until one comes.
Bytes pollForData(sim::FakeDov& dov, std::uint8_t& sequence) {
    for (int i = 0; i < 1000; ++i) {
        BDTPTransport::incrementSequence(sequence);
        std::optional<peer::Frame> frame = peer::decode(dov.poll(sequence, ANSWER).value_or(Bytes{}));
        if (frame && frame->type() == peer::DATA) return frame->body;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

TEST_F(Controller, APingOnEitherSideOfTheLinksIsAnsweredOnItsPort) {
    board_.stretchLinkTimeouts(10);  // the device's answers come in time under load
    ASSERT_EQ(1, controller().startupComms());

    sim::FakeDov dov(board_.cable(2));
    EXPECT_EQ(peer::ackFrame(1, 0x01), dov.sendData(1, PingResponder::ping(), ANSWER).value_or(Bytes{}));
    std::uint8_t sequence = 1;
    EXPECT_EQ(PingResponder::echo(2), pollForData(dov, sequence));

    FakeCip cip(board_.cable(130));
    cip.script({FakeCip::data(PingResponder::ping())});
    ASSERT_EQ(1, controller().setOutportDeviceConnectedType(130, 0x10));
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + 2 * ANSWER;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        for (const Bytes& raw : cip.received()) {
            std::optional<peer::Frame> frame = peer::decode(raw);
            answered = answered || (frame && frame->type() == peer::DATA && frame->body == PingResponder::echo(130));
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(answered);
}

TEST_F(Controller, OnePassTakesOnePacketPerSourceInPortOrder) {
    CommsController& c = controller();
    const Bytes ping = PingResponder::ping();
    const Bytes other = {0x60, 0x60, 0x01, 0x46};
    c.outports().receiveQueue(1).pushBuffer(other.data(), 4);
    c.inport(2).slave().receiveQueue().pushBuffer(other.data(), 4);
    c.inport(2).slave().receiveQueue().pushBuffer(other.data(), 4);
    c.inport(1).slave().receiveQueue().pushBuffer(other.data(), 4);
    ASSERT_TRUE(c.servePass());
    std::vector<int> ports;
    for (auto& [port, packet] : factory_.received()) ports.push_back(port);
    EXPECT_EQ((std::vector<int>{1, 2, 130}), ports);
    ASSERT_TRUE(c.servePass());
    EXPECT_EQ(2, factory_.received().back().first);
    EXPECT_FALSE(c.servePass());
}

TEST_F(Controller, PacketsForPortsOutsideTheTableAreDropped) {
    testing::internal::CaptureStdout();
    const Bytes ping = PingResponder::ping();
    for (int port : {0, 3, 119, 122, 128, 131}) controller().queueBytes(port, 4, ping.data());
    std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("CommsController::queueBytes Incorrect Port number"); at != std::string::npos;
         at = out.find("CommsController::queueBytes Incorrect Port number", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(6u, lines);
}

TEST_F(Controller, CancellingTwiceIsHarmlessAndAPortCanBeRestarted) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, controller().cancelThread(1));
    ASSERT_EQ(1, controller().startupComms());
    EXPECT_EQ(0, controller().cancelThread(1));
    EXPECT_EQ(0, controller().cancelThread(1));
    EXPECT_EQ(0, controller().startThread(5));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("CommsController::cancelThread  -  (targetThreadId == 0)"));
    EXPECT_NE(std::string::npos, out.find("CommsController::cancelThread  -  Thread successfully cancelled and joined."));
    EXPECT_NE(std::string::npos, out.find("CommsController::startThread  -  Invalid Port Number. Abort."));
    EXPECT_NE(std::string::npos, out.find("CommsController::startThread  -  Thread Creation Error."));
    EXPECT_EQ(0, board_.cable(1).openNodes());

    ASSERT_EQ(1, controller().startThread(1));
    sim::FakeDov dov(board_.cable(1));
    EXPECT_EQ(peer::ackFrame(3, 0x04), dov.poll(3, ANSWER).value_or(Bytes{}));
}

}  // namespace
