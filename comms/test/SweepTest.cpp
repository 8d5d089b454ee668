#include "comms/ALIOutportTxRx.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "app/KelApp.h"
#include "comms/test/FakeLinkServices.h"
#include "diag/Debug.h"
#include "platform/Clock.h"
#include "sim/FakeClock.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::FakeCip;
namespace peer = sim::peer;

const Bytes PACKET = {0x60, 0x60, 0x01, 0x42};

// The frames a device received, a repetition of the frame before it (the
// master trying again after a late answer) counted once.
std::vector<Bytes> exchanges(const FakeCip& device) {
    std::vector<Bytes> frames;
    for (const Bytes& raw : device.received()) {
        if (frames.empty() || frames.back() != raw) frames.push_back(raw);
    }
    return frames;
}

// A fake clock that records the rests taken on it.
class RecordingClock : public sim::FakeClock {
public:
    void sleepFor(Duration d) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            sleeps_.push_back(d);
        }
        FakeClock::sleepFor(d);
    }
    std::vector<Duration> sleeps() {
        std::lock_guard<std::mutex> guard(lock_);
        return sleeps_;
    }

private:
    std::mutex lock_;
    std::vector<Duration> sleeps_;
};

// Two CIP-side ports with a device on each cable.
class Sweep : public ::testing::Test {
protected:
    static bool twoPorts() {
        KelApp::instance().setPortCounts(0, 2);
        return true;
    }

    bool counted_ = twoPorts();  // before the ports are built
    RecordingClock clock_;
    platform::ScopedClock useClock_{clock_};
    sim::Board board_{0, 2};
    bool stretched_ = (board_.stretchLinkTimeouts(10), true);  // answers come in time under load
    FakeLinkServices services_;
    FakeCip first_{board_.cable(129)};
    FakeCip second_{board_.cable(130)};
    ALIOutportTxRx ports_{services_};
};

TEST_F(Sweep, NothingIsVisitedAfterReset) {
    for (int i = 0; i < 3; ++i) ports_.sweep();
    EXPECT_TRUE(first_.received().empty());
    EXPECT_TRUE(second_.received().empty());
}

TEST_F(Sweep, AReportedDeviceIsPolledOnceASweepWhileItsCountdownLasts) {
    ASSERT_EQ(1, ports_.setKELDevice(130, 0x10));
    for (int i = 0; i < 81; ++i) ports_.sweep();
    EXPECT_EQ(80u, exchanges(second_).size());
    EXPECT_TRUE(first_.received().empty());
    EXPECT_EQ(0, ports_.isActiveDevice(1));

    ASSERT_EQ(1, ports_.setKELDevice(129, 0x20));
    for (int i = 0; i < 3; ++i) ports_.sweep();
    EXPECT_EQ(ALIOutportTxRx::ALWAYS_VISIT, ports_.countdown(0));
    EXPECT_EQ(3u, exchanges(first_).size());
}

TEST_F(Sweep, QueueingSetsTheCountdownOnlyOverAPassingOne) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    for (Case c : {Case{80, 80}, Case{79, 90}, Case{0, 90}, Case{999, 999}}) {
        ports_.setActiveDevice(1, c.before);
        EXPECT_EQ(1, ports_.queueBytes(130, 4, PACKET.data()));
        EXPECT_EQ(c.after, ports_.countdown(1)) << c.before;
    }
}

TEST_F(Sweep, QueuedPacketsGoOutOnePerSweepBeforeAnyPoll) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, ports_.queueBytes(129, 4, PACKET.data()));
    for (int i = 0; i < 4; ++i) ports_.sweep();
    std::vector<Bytes> sent = exchanges(first_);
    ASSERT_EQ(4u, sent.size());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(peer::DATA, peer::decode(sent[static_cast<size_t>(i)])->type());
    EXPECT_EQ(peer::POLL, peer::decode(sent[3])->type());
}

TEST_F(Sweep, DataAnsweringADataFrameStaysWithItsPort) {
    first_.script({FakeCip::data(PACKET)});
    ASSERT_EQ(1, ports_.queueBytes(129, 4, PACKET.data()));
    ports_.setKELDevice(130, 0x20);
    ports_.sweep();
    MonitoredQueue out(4, 255);
    EXPECT_EQ(4, ports_.getAppPacket(0, &out, 255));
    EXPECT_EQ(0, ports_.getAppPacket(1, &out, 255));
}

TEST_F(Sweep, DeviceTypeReportsOutsideTheRangeAreRefused) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ports_.setKELDevice(130, 0x30));
    EXPECT_EQ(0, ports_.setKELDevice(2, 0x10));
    EXPECT_EQ(0, ports_.setKELDevice(131, 0x10));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("unknown DeviceType.\n"));
    EXPECT_NE(std::string::npos, out.find("incorrect port number: 0x83\n"));
    EXPECT_EQ(std::string::npos, out.find("0x2\n"));
}

TEST_F(Sweep, TheLastVisitOfACountdownShowsZeroAndEndsTheVisits) {
    Debug::instance().addSwitch(Debug::TIMING);
    ports_.setActiveDevice(0, 1);
    testing::internal::CaptureStdout();
    ports_.sweep();
    ports_.sweep();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(" index=0x0 currentDeviceValue=0x0 "));
    EXPECT_EQ(1u, exchanges(first_).size());
}

TEST_F(Sweep, SweepsStartEveryHundredMillisecondsOnTheClock) {
    ports_.setKELDevice(129, 0x20);
    ASSERT_TRUE(ports_.startMasterDaemon());
    while (clock_.sleeps().size() < 6) std::this_thread::sleep_for(1ms);
    pthread_cancel(ports_.threadId());
    pthread_join(ports_.threadId(), nullptr);
    // Each visit ends with the 10 ms pause of the node's close, on the same clock.
    std::vector<RecordingClock::Duration> sleeps = clock_.sleeps();
    std::vector<RecordingClock::Duration> rests;
    for (auto d : sleeps) {
        if (d != 10ms) rests.push_back(d);
    }
    ASSERT_GE(rests.size(), 2u);
    EXPECT_EQ(90ms, rests[0]);
    EXPECT_EQ(90ms, rests[1]);
}

}  // namespace
