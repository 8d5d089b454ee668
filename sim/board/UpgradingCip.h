#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sim/board/Cable.h"
#include "sim/board/PeerDevice.h"

namespace sim {

struct UpgradingCipTiming {
    // Quiet after the prepare.
    std::chrono::milliseconds prepare{300};
    // A request without its block is asked again after this.
    std::chrono::milliseconds askAgain{3000};
    // From the last end to the cable going dead, and how long it stays so.
    std::chrono::milliseconds restartDelay{100};
    std::chrono::milliseconds restartDown{500};
};

// A computer's pod that takes a firmware upgrade as the unit gives it: the
// prepare (Control UPGRADE FIRMWARE) makes it go quiet for a while; each
// start message (TransferSend data 1 and a start sub-type) opens a file and
// is answered by a request for block 0 (a TransferSend of 11 bytes, the
// number in bytes 9 and 10); each block is kept and answered by a request
// for the next (a block that comes twice in a row only once), asked again
// when no block comes in time; the end message
// (1, 0x14) closes the file (a start may follow a file without one). After
// the end of its last file it restarts: its
// cable goes dead for a while (as a pod's does while it boots), then it
// answers pings again. Between upgrades it is a plain pod.
class UpgradingCip : public CipPeer {
public:
    using Clock = std::chrono::steady_clock;

    using Timing = UpgradingCipTiming;

    struct Block {
        std::uint8_t subType;
        int number;
        peer::Bytes bytes;
    };
    struct File {
        std::uint8_t startSubType;
        std::vector<Block> blocks;
        bool ended = false;
    };

    // Picks the block numbers to ask for when the pod would ask for `next`
    // (none: it stays silent). The default asks for `next`.
    using Requests = std::function<std::vector<int>(int next)>;

    // No file count: the pod restarts after every end message that no start
    // message follows within `restartDelay` (the unit pauses far longer after
    // an end; so after the boot loader too, before the application comes).
    static constexpr int ANY_FILES = 0;

    // `files`: how many files the upgrade brings; the pod restarts after the
    // end message that follows the last (it keeps the record of every file).
    UpgradingCip(const UID& uid, const UnicodeString& name, Cable& cable, int files,
                 Timing timing = {}, int ownPort = 1);
    ~UpgradingCip() override;

    void setRequests(Requests requests);
    // A block request as the pod sends it.
    static peer::Bytes blockRequest(int block);

    std::vector<File> files() const;
    int prepares() const;
    bool ready() const;       // prepared and not quiet any more
    bool restarting() const;  // its cable is dead
    int restarts() const;     // restarts completed
    // Waits until the condition on the pod holds; false on time-out.
    bool waitUntil(const std::function<bool(const UpgradingCip&)>& holds,
                   std::chrono::milliseconds timeout) const;

protected:
    void answer(const peer::Bytes& packet) override;

private:
    void run();
    void ask(int next);
    // The earliest time the pod's timer has to act; nothing while it waits
    // for the unit.
    std::optional<Clock::time_point> nextDeadline() const;

    Cable& cable_;
    const int filesExpected_;
    const Timing timing_;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Requests requests_;
    std::vector<File> files_;
    int filesThisUpgrade_ = 0;
    int prepares_ = 0;
    Clock::time_point quietUntil_{};
    std::optional<int> awaited_;
    Clock::time_point askAgainAt_{};
    std::optional<Clock::time_point> goDownAt_;
    std::optional<Clock::time_point> comeUpAt_;
    int restarts_ = 0;
    bool stopping_ = false;
    std::thread timer_;
};

}  // namespace sim
