#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/DynamicDB.h"
#include "dezedu/OutboundQueue.h"
#include "dezedu/SoftwareUpgrade.h"
#include "platform/Clock.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "upgrade/UpgradeHandlingKel.h"
#include "upgrade/Upgraders.h"

namespace upgradetest {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// A recorded call: its name and what it was given, as printed.
template <class Value>
std::string call(const char* name, const Value& value) {
    std::ostringstream text;
    text << name << ' ' << value;
    return text.str();
}

// The DOV update as the handling sees it: each call recorded in order, the
// answers scripted.
class RecordingDov final : public DovUpgrader {
public:
    bool isUpdating() const override { return busy; }
    void setPortNum(int port) override;
    void setTargetUid(const UID& target) override;
    void setReplyPort(int port) override;
    void setRequesterUid(const UID& requester) override;
    int startUpdate() override;

    bool busy = false;
    int started = 1;
    Calls calls;
};

class RecordingCip final : public CipUpgrader {
public:
    bool isUpdating() const override { return busy; }
    int untarAndVerifyUpdateFiles() override;
    void setCipName(const UnicodeString& name) override;
    void setTargetUid(const UID& target) override;
    void setRequesterUid(const UID& requester) override;
    void setTargetPort(int port) override;
    void setReplyPort(int port) override;
    int startUpdate() override;

    bool busy = false;
    int unpacked = 1;
    int started = 1;
    Calls calls;
};

// Stands in for the communications controller: keeps each message queued
// with its port, and notes it in the board root's event log with the time of
// the fake clock, where the stand-in programs note their runs too.
class LoggedQueue final : public OutboundQueue {
public:
    struct Sent {
        int port;
        Bytes bytes;
    };
    explicit LoggedQueue(std::string log) : log_(std::move(log)) {}
    void queueBytes(int port, int length, const std::uint8_t* bytes) override;

    std::vector<Sent> sent;

private:
    std::string log_;
};

// A unit of 4 DOV-side and 4 CIP-side ports, its own UID `self`:
//   1 dovA, 2 dovB, 3 kelUp (a unit upstream), 4 cipOnDovSide (a CIP's UID on a DOV-side port),
//   129 cipA (named "alpha"), 130 cipUnnamed (a link, not a connected CIP: no name),
//   131 dovOnCipSide,
// taken out of the device database again after each test.
// The upgrade handling over recording DOV and CIP updates is installed, the
// clock is fake and the board root is the test's own, where the stand-in
// programs live.
class UpgradeTest : public ::testing::Test {
protected:
    static const UID self, dovA, dovB, kelUp, cipOnDovSide, cipA, cipUnnamed, dovOnCipSide, msa;
    // Far above what a stand-in takes, so that only a hanging one reaches it.
    static constexpr std::chrono::milliseconds LIMIT = std::chrono::seconds(20);

    void SetUp() override;
    void TearDown() override;

    // A SoftwareUpgrade from `source` received on `port`, processed; its result.
    static int receive(const UID& source, int port, std::uint32_t purpose, const UID& target,
                       const UID& destination = self);
    // The wire bytes of the reply the unit sends to `requester`.
    static Bytes reply(const UID& requester, std::uint32_t code, const UID& target);

    std::vector<LoggedQueue::Sent> takeSent();
    // The lines of the event log so far.
    Calls events() const;
    std::string eventLog() const { return root_.path() + "/events"; }
    // A stand-in program at the board path that notes its run and arguments
    // in the event log, then runs `then`.
    void standIn(const char* program, const std::string& then) const;

    sim::TempBoardRoot root_;
    sim::FakeClock clock_;
    platform::ScopedClock scopedClock_{clock_};
    sim::ScopedIdentity identity_{self};
    LoggedQueue queue_{eventLog()};
    sim::ScopedInstall<OutboundQueue> outbound_{queue_};
    RecordingDov dov_;
    RecordingCip cip_;
    UpgradeHandlingKel handling_{dov_, cip_, LIMIT, LIMIT};
    sim::ScopedInstall<UpgradeMessageHandling> installed_{handling_};

private:
    enum class Kind { DOV, KEL, CIP, LINK };
    struct Cabled {
        int port;
        UID id;
        Kind kind;
        const char* name;
    };
    // What SetUp cables to the unit, and as what the device database holds it.
    static std::vector<Cabled> cabling();
    // 1 when the database took the device's link over; otherwise it is deleted here.
    static int connect(const Cabled& c);
    static void disconnect(const Cabled& c);
};

}  // namespace upgradetest
