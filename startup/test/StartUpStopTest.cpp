#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StartUpFixture.h"
#include "core/CipPortState.h"
#include "core/PortScanner.h"
#include "platform/IoctlNumbers.h"
#include "sim/kernel/IntelFlash.h"
#include "sim/kernel/IoMemory.h"
#include "sim/nodes/FlashNode.h"
#include "startup/OrderlyStop.h"
#include "startup/StartUp.h"
#include "startup/Unit.h"
#include "store/PersistDB.h"

namespace startuptest {
namespace {

using sim::NodeRequest;
using Outcome = ::StartUp::Outcome;
using namespace std::chrono_literals;

// Stands between the flash driver and the board's flash bank while it lives
// and calls `atFirstWrite` on the first program or erase the driver starts,
// before passing it on.
class FlashWatch {
public:
    explicit FlashWatch(std::function<void()> atFirstWrite)
        : bank_(sim::kernel::boardFlash()),
          tap_(std::make_shared<Tap>(bank_, std::move(atFirstWrite))) {
        sim::kernel::attachIoDevice(sim::kernel::IntelFlash::BOARD_ADDRESS, bank_->size(), tap_);
    }
    FlashWatch(const FlashWatch&) = delete;
    FlashWatch& operator=(const FlashWatch&) = delete;
    ~FlashWatch() {
        sim::kernel::attachIoDevice(sim::kernel::IntelFlash::BOARD_ADDRESS, bank_->size(), bank_);
    }

private:
    class Tap : public sim::kernel::IoDevice {
    public:
        Tap(std::shared_ptr<sim::kernel::IntelFlash> bank, std::function<void()> atFirstWrite)
            : bank_(std::move(bank)), atFirstWrite_(std::move(atFirstWrite)) {}
        std::uint32_t read(std::uint32_t offset, unsigned bytes) override {
            return bank_->read(offset, bytes);
        }
        void readBlock(std::uint32_t offset, std::uint8_t* out, std::size_t n) override {
            bank_->readBlock(offset, out, n);
        }
        void write(std::uint32_t offset, unsigned bytes, std::uint32_t value) override {
            const std::uint32_t command = value & 0xFF;
            if (!seen_ &&
                (command == 0x40 || command == 0x10 || command == 0xE8 || command == 0x20)) {
                seen_ = true;
                atFirstWrite_();
            }
            bank_->write(offset, bytes, value);
        }

    private:
        std::shared_ptr<sim::kernel::IntelFlash> bank_;
        std::function<void()> atFirstWrite_;
        bool seen_ = false;
    };

    std::shared_ptr<sim::kernel::IntelFlash> bank_;
    std::shared_ptr<Tap> tap_;
};
// A stop asked while the database writes the flash (here its first write)
// waits for the write: start-up ends after it, before the unit is built, and
// the record is stored whole.
TEST_F(StartingUp, AStopDuringTheDatabaseWriteWaitsForTheWrite) {
    std::mutex lock;
    std::condition_variable changed;
    bool writing = false;
    bool asked = false;
    const FlashWatch watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        writing = true;
        changed.notify_all();
        // A wait in which a thread that took cancellation would end.
        changed.wait_for(hold, ANSWER, [&] { return asked; });
    });
    std::thread stopper([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!changed.wait_for(hold, ANSWER, [&] { return writing; })) return;
        bench().startUp().askStop();
        asked = true;
        changed.notify_all();
    });
    const StartUpRun run = bench().runStartUp();
    stopper.join();
    ASSERT_TRUE(writing) << "the database wrote nothing";
    EXPECT_EQ(Outcome::STOPPED, run.outcome) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("PersistDB::init() - Done: ")) << run.out;
    EXPECT_EQ(nullptr, Unit::built()) << "the unit was built after the stop";
    const std::vector<NodeRequest> beforeTheDatabase = {kel(platform::KEL_IOCTL_COMMS_OFF),
                                                        {"/dev/di", platform::DI_IOCTL_GET_INFO}};
    EXPECT_EQ(beforeTheDatabase, bench().board.requests()) << print(bench().board.requests());

    PersistDB::instance().load();
    std::vector<UnicodeString> names;
    std::vector<int> priorities;
    std::vector<UnicodeString> passwords;
    PersistDB::instance().getUserList(names, priorities, passwords);
    EXPECT_EQ(std::vector<UnicodeString>{UnicodeString(std::string(PersistDB::ADMIN_NAME))}, names);
}

// The unit's program in a death test's child, on the child's main thread:
// standard output joins standard error (which the death test reads), the
// stop signals are blocked before any thread starts, start-up runs on a bench
// arranged by `arrange` and its clock's gate by `gate`; `watch`, when given,
// runs on a thread of its own beside it. A start-up that fails ends the
// child with status 3.
[[noreturn]] void unitProgram(const std::function<void(Bench&)>& arrange,
                              const std::function<bool(Bench&, platform::Clock::Duration)>& gate,
                              const std::function<void(Bench&)>& watch = nullptr) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    OrderlyStop::blockSignals();
    if (!network().ready()) std::_Exit(5);
    static Bench* bench = nullptr;
    bench = new Bench;
    arrange(*bench);
    bench->clock.holdPausesUntil(
        [&](platform::Clock::Duration pause) { return gate(*bench, pause); });
    if (watch) std::thread([&] { watch(*bench); }).detach();
    OrderlyStop::run(bench->startUp());
    std::_Exit(3);
}

void sendStop() {
    ::kill(::getpid(), SIGTERM);
}

// Why no private network can be made here, if it cannot; tried with one of
// its own, given up again, so that the process holds no other thread when a
// death test forks (the child makes the network it runs in).
std::optional<std::string> noNetwork() {
    const sim::NetworkSandbox probe;
    if (probe.ready()) return std::nullopt;
    return probe.reason();
}

// What a stop in order writes: the signal, each thread of communications
// cancelled, the end.
const char* const STOPPED_IN_ORDER =
    "KelApp::stop  -  signal 15: stopping the unit\n(.|\n)*CommsController::cancelThread(.|\n)*"
    "KelApp::stop  -  stopped\n";

// A pause of start-up where a stop is asked, and what start-up writes only
// once it has gone past that pause.
struct StopPoint {
    const char* name;
    std::function<void(Bench&)> arrange;
    // Whether the pause is the one where the stop is asked.
    std::function<bool(Bench&, platform::Clock::Duration)> reached;
    std::vector<const char*> later;
};

void PrintTo(const StopPoint& point, std::ostream* os) {
    *os << point.name;
}

// How long start-up may take to honour a stop asked in one of its pauses.
constexpr auto STOP_BOUND = 5s;

class StopDuringStartUpDeathTest : public ::testing::TestWithParam<StopPoint> {};

// SIGTERM in a pause of start-up (each held for good once the signal is
// sent) stops the unit in order within a bound, start-up going no further.
TEST_P(StopDuringStartUpDeathTest, StopsTheUnitInOrderAtOnce) {
    if (const std::optional<std::string> why = noNetwork()) GTEST_SKIP() << *why;
    const StopPoint& point = GetParam();
    testing::Matcher<const std::string&> output = testing::ContainsRegex(STOPPED_IN_ORDER);
    for (const char* line : point.later)
        output = testing::AllOf(output, testing::Not(testing::HasSubstr(line)));
    EXPECT_EXIT(
        {
            std::optional<std::chrono::steady_clock::time_point> sent;
            unitProgram(point.arrange, [&](Bench& bench, platform::Clock::Duration pause) {
                if (!sent) {
                    if (!point.reached(bench, pause)) return true;
                    sent = std::chrono::steady_clock::now();
                    sendStop();
                }
                if (std::chrono::steady_clock::now() - *sent > STOP_BOUND) {
                    std::fputs("start-up did not stop in its pause\n", stderr);
                    std::_Exit(4);
                }
                return false;
            });
        },
        testing::ExitedWithCode(0), output);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, StopDuringStartUpDeathTest,
    ::testing::Values(
        StopPoint{"LedTest",
                  [](Bench&) {},
                  [](Bench&, platform::Clock::Duration pause) { return pause == 2s; },
                  {"KelApp::init() - CipSide comms is On"}},
        // A pod on the last CIP-side port that never names itself: once the
        // scan has pinged it, the start-up thread's next pause is the name wait.
        StopPoint{"NameWait",
                  [](Bench& bench) { bench.board.cable(128 + CIP_PORTS).setPresent(true); },
                  [](Bench&, platform::Clock::Duration) {
                      return PortScanner::instance().cipPortState(128 + CIP_PORTS).state() ==
                             CipPortState::PING_TX;
                  },
                  {"CipSideDevices after", "KelApp::init() - DovSide comms is On"}}),
    [](const ::testing::TestParamInfo<StopPoint>& info) { return std::string(info.param.name); });

// The state of the process's main thread as ps shows it ('Z' once it ended).
char mainThreadState() {
    std::ifstream stat("/proc/self/task/" + std::to_string(::getpid()) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// After start-up the main thread waits for the stop signals (it does not end,
// which ps would show as a defunct process); SIGTERM then stops the unit in
// order and the process ends with status 0.
TEST(StartUpDeathTest, AfterStartUpTheMainThreadWaitsAndAStopSignalStopsTheUnitInOrder) {
    if (const std::optional<std::string> why = noNetwork()) GTEST_SKIP() << *why;
    EXPECT_EXIT(unitProgram([](Bench&) {}, [](Bench&, platform::Clock::Duration) { return true; },
                            [](Bench& bench) {
                                const auto deadline = std::chrono::steady_clock::now() + ANSWER;
                                while (!bench.startUp().ended() &&
                                       std::chrono::steady_clock::now() < deadline) {
                                    std::this_thread::sleep_for(5ms);
                                }
                                char state = mainThreadState();
                                while (state != 'S' && state != 'Z' &&
                                       std::chrono::steady_clock::now() < deadline) {
                                    std::this_thread::sleep_for(5ms);
                                    state = mainThreadState();
                                }
                                std::fprintf(stderr, "the main thread %s\n",
                                             state == 'S'   ? "waits"
                                             : state == 'Z' ? "ended"
                                                            : "runs");
                                sendStop();
                            }),
                testing::ExitedWithCode(0),
                std::string("the main thread waits\n(.|\n)*") + STOPPED_IN_ORDER);
}

}  // namespace
}  // namespace startuptest
