#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "comms/CommsController.h"
#include "comms/DezeduFactoryFilter.h"
#include "comms/Server.h"
#include "platform/IoctlNumbers.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/comms/PingResponder.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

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
    void SetUp() override { DezeduFactoryFilter::instance().setFactory(&factory_); }
    void TearDown() override {
        controller().shutdownComms();
        DezeduFactoryFilter::instance().setFactory(nullptr);
    }
    CommsController& controller() { return controller_; }

    sim::NetworkSandbox& network_ = sim::programNetwork();
    sim::ScopedIdentity identity_{UID(1, 2, 3, 4, 5, 6, UID::KEL, 7)};
    sim::Board board_{2, 2};
    PingResponder factory_;
    CommsController controller_{PortMap(2, 2)};
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
};

// The data frame a station collects by polling until one comes.
Bytes pollForData(sim::FakeDov& dov, std::uint8_t& sequence) {
    for (int i = 0; i < 1000; ++i) {
        BDTPTransport::incrementSequence(sequence);
        std::optional<peer::Frame> frame =
            peer::decode(dov.poll(sequence, ANSWER).value_or(Bytes{}));
        if (frame && frame->type() == peer::DATA) return frame->body;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

TEST_F(Controller, APingOnEitherSideOfTheLinksIsAnsweredOnItsPort) {
    board_.stretchLinkTimeouts(10);  // the device's answers come in time under load
    ASSERT_EQ(1, controller().startupComms());

    sim::FakeDov dov(board_.cable(2));
    EXPECT_EQ(peer::ackFrame(1, 0x01),
              dov.sendData(1, PingResponder::ping(), ANSWER).value_or(Bytes{}));
    std::uint8_t sequence = 1;
    EXPECT_EQ(PingResponder::echo(2), pollForData(dov, sequence));

    FakeCip cip(board_.cable(130));
    cip.script({FakeCip::data(PingResponder::ping())});
    ASSERT_EQ(1, controller().setOutportDeviceConnectedType(130, UID::CIP));
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + 2 * ANSWER;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        for (const Bytes& raw : cip.received()) {
            std::optional<peer::Frame> frame = peer::decode(raw);
            answered = answered || (frame && frame->type() == peer::DATA &&
                                    frame->body == PingResponder::echo(130));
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
    for (size_t at = out.find("CommsController::queueBytes Incorrect Port number");
         at != std::string::npos;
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
    EXPECT_NE(std::string::npos,
              out.find("CommsController::cancelThread  -  (targetThreadId == 0)"));
    EXPECT_NE(
        std::string::npos,
        out.find("CommsController::cancelThread  -  Thread successfully cancelled and joined."));
    EXPECT_NE(std::string::npos,
              out.find("CommsController::startThread  -  Invalid Port Number. Abort."));
    EXPECT_NE(std::string::npos,
              out.find("CommsController::startThread  -  Thread Creation Error."));
    EXPECT_EQ(0, board_.cable(1).openNodes());

    ASSERT_EQ(1, controller().startThread(1));
    sim::FakeDov dov(board_.cable(1));
    EXPECT_EQ(peer::ackFrame(3, 0x04), dov.poll(3, ANSWER).value_or(Bytes{}));
}

bool waitForOpenNodes(sim::Cable& cable, int n) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    while (cable.openNodes() != n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One thread serves a port: a second start while it runs is refused, so one
// cancel stops the port.
TEST_F(Controller, StartingAPortsThreadWhileItRunsIsRefused) {
    testing::internal::CaptureStdout();
    const int first = controller().startThread(1);
    const bool opened = waitForOpenNodes(board_.cable(1), 1);
    const int second = controller().startThread(1);
    const int cancelled = controller().cancelThread(1);
    const int stillOpen = board_.cable(1).openNodes();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, first);
    ASSERT_TRUE(opened);
    EXPECT_EQ(0, second);
    EXPECT_EQ(0, cancelled);
    EXPECT_EQ(0, stillOpen);
    EXPECT_NE(std::string::npos,
              out.find("ALIInportTxRx::startSlaveDaemon  -  Thread Creation Error:"
                       "The thread started before still runs.\n"));
    EXPECT_NE(std::string::npos,
              out.find("CommsController::startThread  -  Thread Creation Error.\n"));
}

// A slave whose node could not be set up has ended: its port starts again.
TEST_F(Controller, APortWhoseThreadEndedStartsAgain) {
    board_.cable(1).failNextRequest(platform::DL_IOCTL_SET_READ_TIMEOUT);
    testing::internal::CaptureStdout();
    const int first = controller().startThread(1);
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    while (controller().inport(1).thread().isRunning() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    const bool ended = !controller().inport(1).thread().isRunning();
    const int second = controller().startThread(1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, first);
    EXPECT_TRUE(ended);
    ASSERT_EQ(1, second);
    sim::FakeDov dov(board_.cable(1));
    EXPECT_EQ(peer::ackFrame(3, 0x04), dov.poll(3, ANSWER).value_or(Bytes{}));
}

// A port's thread may be stopped by two threads at once (a firmware update
// and the unit's stop): each finds it stopped, and it is joined once.
TEST_F(Controller, TwoThreadsStoppingAPortAtOnceBothFindItStopped) {
    testing::internal::CaptureStdout();
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(1, controller().startThread(1));
        std::atomic<int> ready{0};
        std::atomic<int> results[2] = {-1, -1};
        std::vector<std::thread> stoppers;
        for (auto& result : results) {
            stoppers.emplace_back([&] {
                ++ready;
                const auto deadline = std::chrono::steady_clock::now() + ANSWER;
                while (ready.load() < 2 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                result = controller().cancelThread(1);
            });
        }
        for (auto& stopper : stoppers) stopper.join();
        EXPECT_EQ(0, results[0].load()) << round;
        EXPECT_EQ(0, results[1].load()) << round;
        EXPECT_EQ(0, board_.cable(1).openNodes()) << round;
    }
    testing::internal::GetCapturedStdout();
}

// The switch core's answers: every port connected and the pod of port 130
// held by DOV-side port 1. A hook given to onceAsked runs when the pod is
// next asked for, as something happening at that moment of a visit.
class PodHeldOn130 : public PortQueries {
public:
    int isConnected(int) override { return 1; }
    int getPodPort(int port) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> guard(lock_);
            hook.swap(onAsk_);
        }
        if (hook) hook();
        return port == 130 ? 1 : 0;
    }
    void onceAsked(std::function<void()> hook) {
        std::lock_guard<std::mutex> guard(lock_);
        onAsk_ = std::move(hook);
    }

private:
    std::mutex lock_;
    std::function<void()> onAsk_;
};

// The packets of the data frames a device received, in order.
std::vector<Bytes> dataReceived(const FakeCip& device) {
    std::vector<Bytes> packets;
    for (const Bytes& raw : device.received()) {
        std::optional<peer::Frame> frame = peer::decode(raw);
        if (frame && frame->type() == peer::DATA) packets.push_back(frame->body);
    }
    return packets;
}

const Bytes FIRST = {0x60, 0x60, 0x01, 0x11};
const Bytes SECOND = {0x60, 0x60, 0x01, 0x22};

// The pod of port 130 held, and a computer there that refuses the first
// packet it is sent.
class PodHeld : public Controller {
protected:
    void SetUp() override {
        Controller::SetUp();
        board_.stretchLinkTimeouts(10);
        cip_.script({FakeCip::ack(0x10)});
        ASSERT_EQ(1, controller().setOutportDeviceConnectedType(130, UID::KEL));
    }

    PodHeldOn130 queries_;
    sim::ScopedInstall<PortQueries> installed_{queries_};
    FakeCip cip_{board_.cable(130)};
};

// Route messages depend on their order: a packet that the device refused,
// and that waits for a later sweep because the port's pod is held, still
// goes before the packets queued after it.
TEST_F(PodHeld, APacketRefusedOnAPortWhosePodIsHeldKeepsItsPlace) {
    controller().queueBytes(130, 4, FIRST.data());
    controller().queueBytes(130, 4, SECOND.data());
    for (int i = 0; i < 3; ++i) controller().outports().sweep();
    EXPECT_EQ((std::vector<Bytes>{FIRST, FIRST, SECOND}), dataReceived(cip_));
}

// The port is reported empty while the device refuses a packet: the packet
// was for that device and never reaches the next one on the cable.
TEST_F(PodHeld, APacketRefusedAsItsDeviceIsReportedGoneNeverReachesTheNextDevice) {
    queries_.onceAsked([this] { controller().setOutportDeviceConnectedType(130, UID::NONE); });
    controller().queueBytes(130, 4, FIRST.data());
    controller().outports().sweep();
    EXPECT_EQ(0u, controller().outports().countdown(1));

    const std::size_t framesBefore = cip_.received().size();
    ASSERT_EQ(1, controller().setOutportDeviceConnectedType(130, UID::CIP));
    for (int i = 0; i < 3; ++i) controller().outports().sweep();
    // The device was visited again, where a packet kept would have gone.
    EXPECT_LT(framesBefore, cip_.received().size());
    EXPECT_EQ((std::vector<Bytes>{FIRST}), dataReceived(cip_));
}

// Holds the communications thread inside the factory until released.
class BlockingSink : public PacketSink {
public:
    void createPacket(int, int, const std::uint8_t*) override {
        std::unique_lock<std::mutex> guard(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
    }
    bool waitUntilEntered() {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, ANSWER, [this] { return entered_; });
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

TEST_F(Controller, ShutdownStopsTheNetworkThreadsBeforeTheCommunicationsThread) {
    BlockingSink sink;
    DezeduFactoryFilter::instance().setFactory(&sink);
    ASSERT_EQ(1, controller().startupComms());
    const Bytes status = {0x60, 0x60, 0x01, 0x46};
    controller().inport(1).slave().receiveQueue().pushBuffer(status.data(), 4);
    ASSERT_TRUE(sink.waitUntilEntered());

    std::thread shutdown([this] { controller().shutdownComms(); });
    // The communications thread cannot end while it is in the factory: the
    // network threads, stopped before it, end meanwhile.
    bool networkStopped = false;
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    while (!networkStopped && std::chrono::steady_clock::now() < deadline) {
        networkStopped = !controller().udpServer().thread().isRunning() &&
                         !Server::instance().thread().isRunning();
        if (!networkStopped) std::this_thread::sleep_for(5ms);
    }
    sink.release();
    shutdown.join();
    EXPECT_TRUE(networkStopped);
}

TEST_F(Controller, PortQueriesCanBeInstalledAndRemovedWhileTheyAreAsked) {
    class Disconnected : public PortQueries {
    public:
        int isConnected(int) override { return 0; }
        int getPodPort(int) override { return 3; }
    } queries;
    std::atomic<bool> done{false};
    std::thread installer([&] {
        while (!done) {
            PortQueries::install(&queries);
            PortQueries::install(nullptr);
        }
    });
    // Each answer is the installed queries' (0 and 3) or, with none, the default (1 and 0).
    int strayAnswers = 0;
    for (int i = 0; i < 200000; ++i) {
        const int connected = controller().isConnected(130);
        const int podPort = controller().getPodPort(130);
        if (connected != 0 && connected != 1) ++strayAnswers;
        if (podPort != 3 && podPort != 0) ++strayAnswers;
    }
    done = true;
    installer.join();
    EXPECT_EQ(0, strayAnswers);
}

}  // namespace
