#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "StartUpClock.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace startuptest {

constexpr int DOV_PORTS = 2;
constexpr int CIP_PORTS = 3;
// The identity record's UID as stored: a unit (type 0x20).
constexpr std::array<std::uint8_t, 8> UNIT_UID_BYTES = {0x01, 0x02, 0x03, 0x00, 0x00, 0x09, 0x20, 0x07};
// The configuration digits of the record.
constexpr std::array<std::uint8_t, 3> CONFIG_DIGITS = {0, 0, 1};
extern const char* const UNIT_NAME;
extern const char* const SYS_INFO;

// How a run of KelApp::init on a thread of its own ended.
struct InitRun {
    // False when init ended its thread, as a successful start-up does.
    bool returned = false;
    int result = -1;
    std::string out;
    std::string err;
};

// What the unit meets when it is switched on in these tests: a private
// network, a board root whose EEPROM holds the identity record (with the
// DISCOVERY, STATIC_DATABASE and CRITICAL_ERRORS switches stored) and which
// holds the system information file, a board of 2 DOV-side and 3 CIP-side
// ports with every cable out, and the start-up clock. A unit started on it
// is stopped in order before the board goes.
class Bench {
public:
    Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    ~Bench();

    // Writes the identity record with these UID bytes as stored.
    void writeIdentity(const std::array<std::uint8_t, 8>& uid) const;
    // Runs KelApp::init on a thread of its own, as the start-up thread of the
    // clock, with what it writes to standard output and error captured unless
    // told otherwise.
    InitRun runInit(bool capture = true);
    // The start-up thread's pauses of one second or longer, in whole seconds.
    std::vector<long> longPauses() const;

    sim::NetworkSandbox network;
    sim::TempBoardRoot root;
    sim::Board board{DOV_PORTS, CIP_PORTS};
    StartUpClock clock;

private:
    platform::ScopedClock useClock_{clock};
};

// Each test starts the unit on a bench of its own (skipped where the private
// network cannot be made).
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bench_.network.ready()) GTEST_SKIP() << bench_.network.reason();
    }

    Bench bench_;
};

}  // namespace startuptest
