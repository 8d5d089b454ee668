#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "comms/ALIOutportTxRx.h"
#include "comms/test/FakePortQueries.h"
#include "dezedu/UID.h"
#include "diag/Debug.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/FakeClock.h"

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

// A fake clock that records the pauses taken on it; each 10 ms pause may
// also charge processor time to the sleeper, as a busy visit would.
class RecordingClock : public sim::FakeClock {
public:
    void sleepFor(Duration d) override {
        Duration charge{0};
        {
            std::lock_guard<std::mutex> guard(lock_);
            sleeps_.push_back(d);
            if (d == std::chrono::milliseconds(10)) charge = chargePerPause_;
        }
        spendCpu(charge);
        FakeClock::sleepFor(d);
    }
    void chargePerPause(Duration d) {
        std::lock_guard<std::mutex> guard(lock_);
        chargePerPause_ = d;
    }
    std::vector<Duration> sleeps() {
        std::lock_guard<std::mutex> guard(lock_);
        return sleeps_;
    }

private:
    std::mutex lock_;
    std::vector<Duration> sleeps_;
    Duration chargePerPause_{0};
};

// Two CIP-side ports with a device on each cable.
class Sweep : public ::testing::Test {
protected:
    RecordingClock clock_;
    platform::ScopedClock useClock_{clock_};
    sim::Board board_{0, 2};
    bool stretched_ = (board_.stretchLinkTimeouts(10), true);  // answers come in time under load
    FakePortQueries queries_;
    FakeCip first_{board_.cable(129)};
    FakeCip second_{board_.cable(130)};
    ALIOutportTxRx ports_{queries_, PortMap(0, 2)};
};

TEST_F(Sweep, NothingIsVisitedAfterReset) {
    for (int i = 0; i < 3; ++i) ports_.sweep();
    EXPECT_TRUE(first_.received().empty());
    EXPECT_TRUE(second_.received().empty());
}

TEST_F(Sweep, AReportedDeviceIsPolledOnceASweepWhileItsCountdownLasts) {
    ASSERT_EQ(1, ports_.setKELDevice(130, UID::CIP));
    for (int i = 0; i < 81; ++i) ports_.sweep();
    EXPECT_EQ(80u, exchanges(second_).size());
    EXPECT_TRUE(first_.received().empty());
    EXPECT_EQ(0, ports_.isActiveDevice(1));

    ASSERT_EQ(1, ports_.setKELDevice(129, UID::KEL));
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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(peer::DATA, peer::decode(sent[static_cast<size_t>(i)])->type());
    EXPECT_EQ(peer::POLL, peer::decode(sent[3])->type());
}

// The device on 130 went with packets still queued for it; the next device
// on that cable gets only what is queued after, and the other port keeps its own.
TEST_F(Sweep, PacketsQueuedForADeviceThatWentNeverReachTheNextOne) {
    const Bytes old = {0x60, 0x60, 0x01, 0x11};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(1, ports_.queueBytes(130, 4, old.data()));
    ASSERT_EQ(1, ports_.queueBytes(129, 4, old.data()));
    ASSERT_EQ(1, ports_.setKELDevice(130, UID::NONE));
    ASSERT_EQ(1, ports_.queueBytes(130, 4, PACKET.data()));
    for (int i = 0; i < 3; ++i) ports_.sweep();

    const std::vector<Bytes> next = exchanges(second_);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(PACKET, peer::decode(next[0])->body);
    for (size_t i = 1; i < next.size(); ++i)
        EXPECT_EQ(peer::POLL, peer::decode(next[i])->type()) << i;
    const std::vector<Bytes> other = exchanges(first_);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(old, peer::decode(other[0])->body);
}

TEST_F(Sweep, DataAnsweringADataFrameStaysWithItsPort) {
    first_.script({FakeCip::data(PACKET)});
    ASSERT_EQ(1, ports_.queueBytes(129, 4, PACKET.data()));
    ports_.setKELDevice(130, UID::KEL);
    ports_.sweep();
    std::uint8_t out[BufferQueue::DEFAULT_SLOT_SIZE];
    EXPECT_EQ(4, ports_.getAppPacket(0, out, sizeof out));
    EXPECT_EQ(0, ports_.getAppPacket(1, out, sizeof out));
}

TEST_F(Sweep, DeviceTypeReportsOutsideTheRangeAreRefused) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ports_.setKELDevice(130, UID::ERM));
    EXPECT_EQ(0, ports_.setKELDevice(2, UID::CIP));
    EXPECT_EQ(0, ports_.setKELDevice(131, UID::CIP));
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
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(" index=0x0 currentDeviceValue=0x0 "));
    EXPECT_EQ(1u, exchanges(first_).size());
}

// The rest after each sweep of a master running on a fake clock whose every
// 10 ms pause (the close at the end of a visit) also charges the given
// processor time; empty when the master swept three times without a rest.
std::vector<RecordingClock::Duration> restsOfMaster(int activePorts,
                                                    RecordingClock::Duration cpuPerVisit) {
    RecordingClock clock;
    clock.chargePerPause(cpuPerVisit);
    platform::ScopedClock useClock(clock);
    sim::Board board(0, activePorts);
    board.stretchLinkTimeouts(10);
    std::vector<std::unique_ptr<FakeCip>> devices;
    for (int i = 0; i < activePorts; ++i)
        devices.push_back(std::make_unique<FakeCip>(board.cable(129 + i)));
    FakePortQueries queries;
    ALIOutportTxRx ports(queries, PortMap(0, activePorts));
    for (int i = 0; i < activePorts; ++i) ports.setKELDevice(129 + i, UID::KEL);

    EXPECT_TRUE(ports.startMasterDaemon());
    auto pauses = [&clock] {
        size_t n = 0;
        for (auto d : clock.sleeps()) n += d == 10ms ? 1 : 0;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pauses() < static_cast<size_t>(3 * activePorts) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    pthread_cancel(ports.threadId());
    pthread_join(ports.threadId(), nullptr);
    std::vector<RecordingClock::Duration> rests;
    for (auto d : clock.sleeps()) {
        if (d != 10ms) rests.push_back(d);
    }
    return rests;
}

TEST(SweepRest, IsAHundredMillisecondsLessTheSweepsProcessorTime) {
    struct Case {
        int activePorts;
        std::chrono::milliseconds cpuPerVisit;
        std::chrono::milliseconds rest;  // 0: none
    };
    // Nine or more visits with their 10 ms pauses take a whole period of
    // elapsed time, and still the master rests.
    for (Case c : {Case{1, 0ms, 100ms}, Case{10, 0ms, 100ms}, Case{1, 10ms, 90ms},
                   Case{4, 15ms, 40ms}, Case{10, 10ms, 0ms}}) {
        std::vector<RecordingClock::Duration> rests = restsOfMaster(c.activePorts, c.cpuPerVisit);
        std::vector<long long> restsMs;
        for (auto d : rests)
            restsMs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
        if (c.rest == 0ms) {
            EXPECT_TRUE(rests.empty()) << c.activePorts << " ports";
            continue;
        }
        ASSERT_GE(restsMs.size(), 2u) << c.activePorts << " ports";
        EXPECT_EQ(c.rest.count(), restsMs[0]) << c.activePorts << " ports";
        EXPECT_EQ(c.rest.count(), restsMs[1]) << c.activePorts << " ports";
    }
}

}  // namespace
