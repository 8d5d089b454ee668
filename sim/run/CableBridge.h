#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "sim/board/Cable.h"
#include "sim/run/StoppableThread.h"

namespace sim::run {

// What a cable between two units does to the bursts it carries, both ways:
// every Nth burst of a direction is lost or has its checksum byte damaged (0:
// none), and each burst arrives `delay` late.
struct CableFaults {
    int dropEvery = 0;
    int corruptEvery = 0;
    std::chrono::milliseconds delay{0};
};

// One end of a cable between two units, each in its own process: the far end
// of this unit's cable is joined through a Unix-domain sequenced-packet
// socket to the other unit's end, burst for burst. The end on a CIP-side port
// listens at the socket's path and the end on a DOV-side port connects to it,
// again and again while the other unit is away (it reboots, or has not
// started yet). A unit that is not running drives nothing onto the cable:
// while the other end is away this end reads as unplugged, as well as while
// the cable is unplugged, which is done at either end and reaches both.
class CableBridge {
public:
    enum Role { LISTEN, CONNECT };

    // How often a connecting end tries again.
    static constexpr std::chrono::milliseconds RETRY{50};
    // How long the other end reads as gone at least, once it went: a
    // restarted process is back far sooner than a unit boots, and the unit
    // that stayed must see it go to find it again.
    static constexpr std::chrono::milliseconds AWAY{2000};

    CableBridge(Cable& cable, const std::string& socketPath, Role role);
    CableBridge(const CableBridge&) = delete;
    CableBridge& operator=(const CableBridge&) = delete;

    // False, with the reason, when the socket could not be made.
    bool ready() const { return thread_.running(); }
    const std::string& error() const { return error_; }

    // Plugs or unplugs the cable at both ends.
    void setPlugged(bool plugged);
    // Counted from here on.
    void setFaults(const CableFaults& faults);
    CableFaults faults() const;
    // The other unit's end is there.
    bool joined() const;

private:
    struct Burst {
        std::chrono::steady_clock::time_point due;
        bool out;  // from this unit to the other
        std::vector<std::uint8_t> bytes;
    };

    void run();
    void takeFromCable();
    void takeFromSocket();
    void accept();
    void tryConnect();
    void adopt(const std::vector<std::uint8_t>& message);
    // Faults applied, into the delay queue or on at once.
    void pass(bool out, std::vector<std::uint8_t> bytes);
    void deliver(const Burst& burst);
    void sendState(char kind);
    void drop();
    // The cable as this unit's board reports it; under the lock.
    void showPresence();
    int waitMs() const;

    Cable& cable_;
    const std::string path_;
    const Role role_;
    std::string error_;
    platform::UniqueFd listener_;
    std::chrono::steady_clock::time_point nextTry_{};
    std::chrono::steady_clock::time_point awayUntil_{};  // changed by the thread, under the lock
    std::deque<Burst> delayed_;

    mutable std::mutex lock_;  // the connection, the faults and the plug state
    platform::UniqueFd connection_;
    CableFaults faults_;
    std::uint64_t counts_[2] = {0, 0};  // bursts in and out since the faults were set
    bool plugged_ = true;
    // The plug state was never set here, by hand or by the other end.
    bool fresh_ = true;

    StoppableThread thread_;
};

}  // namespace sim::run
