#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StartUpClock.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "startup/StartUp.h"

namespace startuptest {

constexpr int DOV_PORTS = 2;
constexpr int CIP_PORTS = 3;
// The identity record's UID as stored: a unit (type 0x20).
constexpr std::array<std::uint8_t, 8> UNIT_UID_BYTES = {0x01, 0x02, 0x03, 0x00,
                                                        0x00, 0x09, 0x20, 0x07};
// The configuration digits of the record.
constexpr std::array<std::uint8_t, 3> CONFIG_DIGITS = {0, 0, 1};
extern const char* const UNIT_NAME;
extern const char* const SYS_INFO;

// How long a test waits for what the unit does on threads of its own.
constexpr auto ANSWER = std::chrono::seconds(20);

// A request to the unit's node /dev/kel (its links).
sim::NodeRequest kel(unsigned long request);
// The requests, one a line, to show where a list of them differs.
std::string print(const std::vector<sim::NodeRequest>& requests);

// The private network of the test program, made on first use: the calling
// thread and every thread started afterwards run in it. One for the whole
// program, as for the unit's program: what the unit learns of its interface
// (its address, its hardware address) it learns once.
sim::NetworkSandbox& network();

// The start-up sequence with its thread claimed by the clock first, so that
// its pauses are the gated ones.
class GatedStartUp : public ::StartUp {
public:
    explicit GatedStartUp(StartUpClock& clock);
    Outcome run() override;
    // Whether run returned.
    bool ended() const { return ended_.load(); }

private:
    StartUpClock& clock_;
    std::atomic<bool> ended_{false};
};

// How a start-up run on a thread of its own ended.
struct StartUpRun {
    // None when a stop ended the thread in a pause.
    std::optional<::StartUp::Outcome> outcome;
    std::string out;
    std::string err;
};

// What the unit meets when it is switched on in these tests: a board root
// whose EEPROM holds the identity record (with the DISCOVERY, STATIC_DATABASE
// and CRITICAL_ERRORS switches stored) and which holds the system information
// file, a board of 2 DOV-side and 3 CIP-side ports with every cable out, and
// the start-up clock. What a start-up on it built is taken down with it: the
// cables go out and the unit forgets every device, the unit is stopped in
// order and discarded, the debug switches cleared.
class Bench {
public:
    Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    ~Bench();

    // Writes the identity record with these UID bytes as stored.
    void writeIdentity(const std::array<std::uint8_t, 8>& uid) const;
    // Runs the start-up sequence on a thread of its own, as the start-up
    // thread of the clock, with what it writes to standard output and error
    // captured unless told otherwise.
    StartUpRun runStartUp(bool capture = true);
    // The start-up thread's pauses of one second or longer, in whole seconds.
    std::vector<long> longPauses() const;
    // How many of the start-up thread's pauses were of that length.
    std::size_t pausesOf(platform::Clock::Duration length) const;

    GatedStartUp& startUp() { return startUp_; }

    sim::TempBoardRoot root;
    sim::Board board{DOV_PORTS, CIP_PORTS};
    StartUpClock clock;

private:
    // Takes every cable out and waits until the running unit has forgotten
    // what was on them.
    void unplugAll();

    platform::ScopedClock useClock_{clock};
    GatedStartUp startUp_{clock};
    bool running_ = false;
};

// Each test starts the unit on a bench of its own (skipped where the private
// network cannot be made).
class StartingUp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!network().ready()) GTEST_SKIP() << network().reason();
        bench_.emplace();
    }
    void TearDown() override { bench_.reset(); }

    Bench& bench() { return *bench_; }

private:
    std::optional<Bench> bench_;
};

}  // namespace startuptest
