#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/CoreLock.h"
#include "core/CorePortQueries.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "core/SwitchHandler.h"
#include "dezedu/DevicePing.h"
#include "diag/Debug.h"
#include "sim/board/Board.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/core/RouteFixture.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"

namespace {

using namespace std::chrono_literals;
using routetest::uid;
using Led = std::pair<int, int>;

// Generous bounds for what another thread does; only a failing test waits them out.
constexpr auto BOUND = 20s;

// A call on another thread that must end in time; a hung one ends the test
// program, as its future could not be left behind.
template <class Result>
void finishOrExit(std::future<Result>& call, const char* fault) {
    if (call.wait_for(BOUND) == std::future_status::ready) return;
    ADD_FAILURE() << fault;
    std::_Exit(EXIT_FAILURE);
}

constexpr int PORTS[] = {1, 2, 3, 4, 129, 130, 131, 132};
constexpr int CIP_PORTS[] = {129, 130, 131, 132};

// The scanner of a unit of 4 DOV-side (1 to 4) and 4 CIP-side (129 to 132)
// ports, as every fixture that reaches it has it (it takes the unit's ports
// once, when first used), on the simulated board with every cable out. After
// each test its thread is stopped, the ports a test left out of scanning are
// scanned again and a pass finds every cable gone, which takes the ports'
// devices out of the live database too.
class ScannerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::instance().clearSwitches();
        DynamicDB::instance().setPortMap(PortMap(4, 4));
        for (int port : PORTS) board_.cable(port).setPresent(false);
    }
    void TearDown() override {
        Debug::instance().clearSwitches();
        scanner().stopHotPlugHandler();
        for (int port : leftOut_) scanner().enableScanOnPort(port);
        for (int port : PORTS) board_.cable(port).setPresent(false);
        // A DOV-side port whose pod was taken away goes at the next pass.
        for (int pass = 0; pass < 3 && !scanner().connectedPorts().empty(); ++pass)
            scanner().hotPlugPass();
        EXPECT_TRUE(scanner().connectedPorts().empty());
        for (int port : CIP_PORTS) scanner().clearPortState(port);
        coretest::endRouteHandling({});
        coretest::idleDiscovery();
        coretest::emptyLiveDatabase();
    }

    static PortScanner& scanner() { return PortScanner::instance(); }
    // Leaves the port out of scanning until the test ends.
    int leaveOut(int port) {
        leftOut_.insert(port);
        return scanner().disableScanOnPort(port);
    }

    sim::Board board_{4, 4};

private:
    std::set<int> leftOut_;
};

// Time on a fake clock, from which the records of the CIP-side ports start.
class PortScannerTest : public ScannerFixture {
protected:
    void SetUp() override {
        ScannerFixture::SetUp();
        for (int port : CIP_PORTS) scanner().clearPortState(port);
    }

    void plug(int port, bool present = true) { board_.cable(port).setPresent(present); }
    // The LED requests as (index, status), from the `from`th on.
    std::vector<Led> ledEventsSince(size_t from = 0) const {
        std::vector<Led> events;
        for (const sim::LedEvent& e : board_.ledEvents()) events.emplace_back(e.index, e.status);
        return {events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())),
                events.end()};
    }

    sim::FakeClock clock_;
    platform::ScopedClock useClock_{clock_};
};

TEST_F(PortScannerTest, CablesFoundAndLostMoveTheConnectedPortsTheLedsAndTheRecords) {
    plug(3);
    plug(130);
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{3, 130}), scanner().connectedPorts());
    // A DOV-side port lights at once; a CIP-side one waits for its device's name.
    EXPECT_EQ(1, board_.led(34));
    EXPECT_EQ(0, board_.led(1));
    EXPECT_EQ(CipPortState::PING_TX, scanner().cipPortState(130).state());
    EXPECT_EQ(1, scanner().cipPortState(130).led());

    // Nothing changed: nothing happens.
    const size_t before = board_.ledEvents().size();
    scanner().hotPlugPass();
    EXPECT_EQ(before, board_.ledEvents().size());
    EXPECT_EQ((std::vector<int>{3, 130}), scanner().connectedPorts());

    scanner().setNameReceived(130);
    EXPECT_EQ(1, board_.led(1));
    EXPECT_EQ(CipPortState::NAME_RX, scanner().cipPortState(130).state());

    plug(3, false);
    plug(130, false);
    scanner().hotPlugPass();
    EXPECT_TRUE(scanner().connectedPorts().empty());
    EXPECT_EQ(0, board_.led(34));
    EXPECT_EQ(0, board_.led(1));
    scanner().clearPortState(130);
    EXPECT_EQ(CipPortState::NONE, scanner().cipPortState(130).state());
}

TEST_F(PortScannerTest, EachPortLightsItsOwnLedAndOnlyCipSidePortsHaveARecord) {
    struct Case {
        int port, index;
    };
    for (Case c : {Case{1, 32}, Case{4, 35}, Case{129, 0}, Case{132, 3}}) {
        scanner().setNameReceived(c.port);
        EXPECT_EQ(1, board_.led(c.index)) << c.port;
    }
    EXPECT_EQ(CipPortState::NAME_RX, scanner().cipPortState(129).state());
    EXPECT_EQ(CipPortState::NONE, scanner().cipPortState(130).state());
}

TEST_F(PortScannerTest, ASilentCipIsPingedAgainEverySixSecondsWithALedFlash) {
    sim::RecordingQueue queue;
    // The ports the pings went to, from the `from`th queued message on.
    auto pingsSince = [&queue](size_t from) {
        std::vector<int> ports;
        for (size_t i = from; i < queue.sent.size(); ++i) {
            const std::vector<std::uint8_t>& bytes = queue.sent[i].bytes;
            if (bytes.size() > 3 && bytes[3] == DevicePing::TYPE)
                ports.push_back(queue.sent[i].port);
        }
        return ports;
    };
    plug(129);
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{129}), pingsSince(0)) << "found: pinged";
    const size_t start = board_.ledEvents().size();
    const size_t queued = queue.sent.size();

    // A pass costs 90 ms of the fake clock (8 queries and the pause): far from due.
    scanner().hotPlugPass();
    EXPECT_TRUE(ledEventsSince(start).empty());
    EXPECT_TRUE(pingsSince(queued).empty());

    clock_.advance(6s);
    const auto before = clock_.now();
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<Led>{{0, 1}, {0, 0}}), ledEventsSince(start));
    EXPECT_EQ((std::vector<int>{129}), pingsSince(queued)) << "due: pinged again";
    // The flash lasted a second of the clock, not of the test.
    EXPECT_GE(clock_.now() - before, 1s);
    EXPECT_EQ(CipPortState::PING_TX, scanner().cipPortState(129).state());
    EXPECT_LT(scanner().cipPortState(129).elapsedMs(), 6000.0);

    // Once named, it is left alone.
    scanner().setNameReceived(129);
    const size_t named = board_.ledEvents().size();
    const size_t namedQueued = queue.sent.size();
    clock_.advance(60s);
    scanner().hotPlugPass();
    EXPECT_TRUE(ledEventsSince(named).empty());
    EXPECT_TRUE(pingsSince(namedQueued).empty());
    EXPECT_EQ(1, board_.led(0));
}

TEST_F(PortScannerTest, TheStatePrintListsEachCipSidePortPastNone) {
    plug(130);
    scanner().hotPlugPass();
    clock_.advance(1500ms);
    // Named without a ping: its timer runs from the test's start, 90 ms
    // of pass (8 queries and the pause) before; 130's from its ping, 30 ms
    // before the pass ended.
    scanner().setNameReceived(132);
    testing::internal::CaptureStdout();
    scanner().CipPortStates();
    EXPECT_EQ(
        "PortScanner::CipPortStates\n"
        "CipPort[1] Scan[ON ] Led[ON ] PortState[PING_TX] Time [0] Ping Sent[1530]ms\n"
        "CipPort[3] Scan[ON ] Led[OFF] PortState[NAME_RX] Time [0] Ping Sent[1590]ms\n",
        testing::internal::GetCapturedStdout());
}

TEST_F(PortScannerTest, APortLeftOutOfScanningIsNeitherFoundNorLost) {
    for (int port : {2, 131}) {
        SCOPED_TRACE(port);
        ASSERT_EQ(1, leaveOut(port));
        plug(port);
        scanner().hotPlugPass();
        EXPECT_TRUE(scanner().connectedPorts().empty());

        ASSERT_EQ(1, scanner().enableScanOnPort(port));
        scanner().hotPlugPass();
        EXPECT_EQ((std::vector<int>{port}), scanner().connectedPorts());

        ASSERT_EQ(1, leaveOut(port));
        plug(port, false);
        scanner().hotPlugPass();
        EXPECT_EQ((std::vector<int>{port}), scanner().connectedPorts());

        ASSERT_EQ(1, scanner().enableScanOnPort(port));
        scanner().hotPlugPass();
        EXPECT_TRUE(scanner().connectedPorts().empty());
    }
    for (int port : {0, 5, 120, 128, 133, -1}) {
        EXPECT_EQ(0, scanner().disableScanOnPort(port)) << port;
        EXPECT_EQ(0, scanner().enableScanOnPort(port)) << port;
    }
}

TEST_F(PortScannerTest, TheConnectionQueryReadsTheCableUnlessThePortIsLeftOutOfScanning) {
    plug(130);
    struct Case {
        int port, answer;
    };
    for (Case c : {Case{130, 1}, Case{131, 0}, Case{1, 0}, Case{128, 0}, Case{133, 0}}) {
        EXPECT_EQ(c.answer, scanner().isConnected(c.port)) << c.port;
    }
    board_.failNextDiRequest();
    EXPECT_EQ(0, scanner().isConnected(130));

    ASSERT_EQ(1, leaveOut(131));
    EXPECT_EQ(1, scanner().isConnected(131));
}

TEST_F(PortScannerTest, ACableThatCannotBeReadIsNeitherFoundNorLost) {
    plug(1);
    board_.failNextDiRequest();  // port 1 is read first
    scanner().hotPlugPass();
    EXPECT_TRUE(scanner().connectedPorts().empty());
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{1}), scanner().connectedPorts());

    plug(1, false);
    board_.failNextDiRequest();
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{1}), scanner().connectedPorts());
    EXPECT_EQ(1, board_.led(32));
}

TEST_F(PortScannerTest, TheInitialScanPingsTheCabledCipSidePortsAndLightsNothing) {
    plug(129);
    plug(131);
    plug(2);
    EXPECT_EQ(2, scanner().doInitialCipSideScan());
    EXPECT_EQ((std::vector<int>{129, 131}), scanner().connectedPorts());
    EXPECT_EQ(CipPortState::PING_TX, scanner().cipPortState(129).state());
    EXPECT_EQ(CipPortState::PING_TX, scanner().cipPortState(131).state());
    EXPECT_EQ(CipPortState::NONE, scanner().cipPortState(130).state());
    EXPECT_TRUE(board_.ledEvents().empty());

    // The hot-plug thread takes over without finding them again.
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{129, 131, 2}), scanner().connectedPorts());
}

TEST_F(PortScannerTest, TheLampTestLightsEveryPortLedForItsSecondsThenPutsThemOut) {
    const auto before = clock_.now();
    scanner().ledTest(2);
    std::vector<Led> expected;
    for (int status : {1, 0}) {
        for (int index : {32, 33, 34, 35, 0, 1, 2, 3}) expected.emplace_back(index, status);
    }
    EXPECT_EQ(expected, ledEventsSince());
    EXPECT_EQ(clock_.now() - before, std::chrono::nanoseconds(2s));
}

// An upstream unit on DOV-side port 2 held the pod of its route to a computer
// still cabled on 129: its cable going first takes the pod away and keeps
// the port; the next pass, finding no pod, lets the port go.
TEST_F(PortScannerTest, AnUpstreamUnitGoneWhileItsComputerStaysLosesThePodBeforeThePort) {
    plug(2);
    plug(129);
    scanner().hotPlugPass();
    {
        const CoreLockHolder core;
        ASSERT_EQ(1, DynamicDB::instance().addConnectedKel(
                         2, new Link(2, 1, new Device(uid(UID::KEL, 3), sim::unicodeText("up")))));
        ASSERT_EQ(1, SwitchHandler::instance().addSwitch(2, 129, true));
        DynamicDB::instance().addSwitchedRoute(2, 129);
    }
    plug(2, false);
    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{2, 129}), scanner().connectedPorts());
    ASSERT_TRUE(board_.matrix().switchOf(1));
    EXPECT_EQ(platform::VIDEO_ONLY, board_.matrix().switchOf(1)->settings);
    EXPECT_EQ(1, board_.led(33));

    scanner().hotPlugPass();
    EXPECT_EQ((std::vector<int>{129}), scanner().connectedPorts());
    EXPECT_EQ(0, board_.led(33));
}

// The link master asks while another thread holds the core lock and the
// hot-plug thread scans: the answer never waits for the core lock.
TEST_F(PortScannerTest, TheMastersConnectionQueryTakesNoCoreLock) {
    plug(129);
    CorePortQueries queries;
    const CoreLockHolder core;
    auto answers = std::async(std::launch::async, [&queries] {
        std::vector<int> seen;
        for (int i = 0; i < 20; ++i) seen.push_back(queries.isConnected(129 + i % 2));
        return seen;
    });
    finishOrExit(answers, "the query waited for the core lock");
    const std::vector<int> seen = answers.get();
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(i % 2 == 0 ? 1 : 0, seen[i]) << i;
}

// On the system clock: the thread scans, discovery's reports and the master's
// queries come from other threads, and an orderly stop ends it.
class HotPlugThread : public ScannerFixture {
protected:
    // Waits until the scanner's connected ports are `ports`, in any order.
    static bool waitForPorts(std::vector<int> ports) {
        std::sort(ports.begin(), ports.end());
        auto now = [] {
            std::vector<int> connected = PortScanner::instance().connectedPorts();
            std::sort(connected.begin(), connected.end());
            return connected;
        };
        const auto deadline = std::chrono::steady_clock::now() + BOUND;
        while (now() != ports) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
};

TEST_F(HotPlugThread, FindsAndLosesCablesBesideTheOtherThreadsAndStopsInOrder) {
    PortScanner& scanner = PortScanner::instance();
    ASSERT_NE(pthread_t{}, scanner.startHotPlugHandler());
    CorePortQueries queries;
    std::atomic<bool> done{false};
    std::thread master([&] {
        while (!done) queries.isConnected(129);
    });
    std::thread comms([&] {
        while (!done) {
            const CoreLockHolder core;
            scanner.setNameReceived(130);
        }
    });

    board_.cable(130).setPresent(true);
    board_.cable(1).setPresent(true);
    EXPECT_TRUE(waitForPorts({1, 130}));
    board_.cable(130).setPresent(false);
    EXPECT_TRUE(waitForPorts({1}));

    done = true;
    master.join();
    comms.join();
    auto stopped = std::async(std::launch::async, [&scanner] { scanner.stopHotPlugHandler(); });
    finishOrExit(stopped, "the hot-plug thread did not stop");
    // A second stop does nothing; the scanner still answers.
    scanner.stopHotPlugHandler();
    EXPECT_EQ((std::vector<int>{1}), scanner.connectedPorts());
}

}  // namespace
