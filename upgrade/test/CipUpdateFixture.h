#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dezedu/OutboundQueue.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "upgrade/CipUpdate.h"
#include "upgrade/ScanControl.h"

namespace cipupdatetest {

using Bytes = std::vector<std::uint8_t>;
using Duration = platform::Clock::Duration;

constexpr int CIP_PORT = 129;
constexpr int REPLY_PORT = 2;
// The board's tar: the machine's own.
constexpr const char* TAR_STAND_IN = "#!/bin/sh\nexec tar \"$@\"\n";

// A block request of the CIP: a TransferSend of 11 bytes, the block number in
// bytes 9 and 10.
Bytes blockRequest(int block);
// A TransferSend of the CIP shorter than a block request: it names no block.
Bytes shortRequest();

// One message the unit sent, when (on the fake clock) and what it was.
struct Sent {
    int port;
    Bytes bytes;
    Duration at;

    std::uint8_t type() const { return bytes.size() > 3 ? bytes[3] : 0; }
    // The data of a TransferSend (from byte 7).
    Bytes data() const;
    bool isStart(std::uint8_t subType) const;
    bool isEnd() const;
    // A block: its data sub-type, number and file bytes.
    bool isBlock() const;
    std::uint8_t subType() const { return data().at(1); }
    int blockNumber() const;
    Bytes fileBytes() const;
};

// The scanner's side: every call, in order; the re-enable may be refused.
class RecordingScan : public ScanControl {
public:
    int disableScanOnPort(int port) override;
    int enableScanOnPort(int port) override;
    std::vector<std::string> calls() const;
    bool refuseEnable = false;
    bool refuseDisable = false;

private:
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// Stands for the link and the CIP: keeps what the unit sends with its time,
// and hands the update the requests its script gives for each message, as
// the communications thread would hand them over.
class ScriptedCip : public OutboundQueue {
public:
    using Script = std::function<std::vector<Bytes>(const Sent& message)>;

    explicit ScriptedCip(CipUpdate& update);
    ~ScriptedCip() override;
    void setScript(Script script);
    void queueBytes(int port, int length, const std::uint8_t* bytes) override;
    std::vector<Sent> sent() const;

    // A CIP that asks for block 0 after each start and for the next after
    // each block.
    static std::vector<Bytes> wellBehaved(const Sent& message);

private:
    CipUpdate& update_;
    mutable std::mutex lock_;
    Script script_ = &ScriptedCip::wellBehaved;
    std::vector<Sent> sent_;
};

class CipUpdateTest : public ::testing::Test {
protected:
    static const UID self;
    static const UID cip;
    static const UID requester;

    CipUpdateTest();
    ~CipUpdateTest() override;

    // Places an archive of these files and unpacks it.
    void archiveWith(const std::vector<std::pair<std::string, std::string>>& files);
    // Fills in the request and starts the update; waits for its end.
    void runUpdate();
    // The result code of the one reply; nothing when there was none.
    std::optional<int> replyCode() const;
    std::vector<Sent> messagesToCip() const;

    sim::TempBoardRoot root_;
    sim::FakeClock clock_;
    std::optional<platform::ScopedClock> useClock_;
    sim::ScopedIdentity identity_{self};
    RecordingScan scan_;
    // The update goes first, so its thread never outlives the link.
    ScriptedCip link_{update_};
    CipUpdate update_{scan_};
};

// A file of `size` bytes that differ from block to block.
std::string fileOf(std::size_t size, char seed);

}  // namespace cipupdatetest
