#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/board/PeerDevice.h"

namespace sim::run {

// A user station that an operator drives: on top of what a station says by
// itself, it asks for a route to a computer, adds the route the unit finds
// for it, and keeps how the unit answered.
class StationPeer : public DovPeer {
public:
    // How far the last request got.
    struct RouteAnswer {
        bool refused = false;
        std::uint32_t reason = 0;  // of a refusal
        bool added = false;        // the route found was added
        bool podAnswered = false;  // the unit answered the addition about the pod
    };

    // The access mode asked for, for keyboard and mouse and for video alike.
    enum Mode : std::uint32_t { SHARED = 1, PRIVATE = 2 };

    using DovPeer::DovPeer;

    // Asks for a route to the computer, forgetting any earlier answer.
    void requestRoute(const UID& cip, Mode mode = SHARED);
    // Gives up the request, as a station does that waited in vain: the unit
    // `unit` and those it passed the request on to let it go.
    void giveUp(const UID& unit);
    // Asks for the pod of the computer last asked for, forgetting whether
    // the pod was answered; false when none was asked for.
    bool requestPod();
    // Removes the route last asked for, through the unit `unit`; false when
    // none was asked for.
    bool removeRoute(const UID& unit);
    // The answer once the request was refused or its addition answered, or
    // whatever came within the time.
    RouteAnswer awaitRouteAnswer(std::chrono::milliseconds timeout) const;
    // The computers reported on or off to the station since the last call,
    // in order, each as "CIP ON" or "CIP OFF" and the computer's UID.
    std::vector<std::string> takeCipEvents();

protected:
    void answer(const peer::Bytes& packet) override;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::optional<UID> asked_;
    Mode mode_ = SHARED;
    RouteAnswer answer_;
    std::vector<std::string> cipEvents_;
};

}  // namespace sim::run
