#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dezedu/Route.h"
#include "sim/board/UpgradableDov.h"

namespace sim::run {

// A user station that an operator drives: on top of what a station says by
// itself (firmware upgrades included), it asks for a route to a computer,
// adds the route the unit finds for it, and keeps how the unit answered.
class StationPeer : public UpgradableDov {
public:
    // How far the last request got.
    struct RouteAnswer {
        bool refused = false;
        std::uint32_t reason = 0;  // of a refusal
        bool added = false;        // the route found was added
        bool held = false;         // the route found waits to be added
        bool podAnswered = false;  // the unit answered the addition about the pod
        bool givenUp = false;      // the station gave the request up
        // From the request to the route information coming back.
        std::optional<std::chrono::steady_clock::duration> granted;
    };

    // The access mode asked for, for keyboard and mouse and for video alike.
    enum Mode : std::uint32_t { SHARED = 1, PRIVATE = 2 };
    // How often a station plugged in pings until the unit pings it back.
    static constexpr std::chrono::milliseconds PING_AGAIN{500};
    static constexpr int PINGS = 20;

    using UpgradableDov::UpgradableDov;
    ~StationPeer() override;

    // Pings the unit each time its cable is plugged in, again and again until
    // the unit pings back: the unit does not look for stations itself, and
    // takes no notice of a port before its scanner has seen the cable.
    void cabled();
    // How the station takes the route found: added at once, or held until
    // `addHeld`, as by a user who has yet to confirm; the units on the way
    // hold the request meanwhile.
    enum Adding { AT_ONCE, WHEN_TOLD };
    // Asks for a route to the computer, forgetting any earlier answer.
    void requestRoute(const UID& cip, Mode mode = SHARED, Adding adding = AT_ONCE);
    // Adds the route held; false when none is, or the request was given up
    // or refused since.
    bool addHeld();
    // Gives up the request, as a station does that waited in vain: the unit
    // `unit` and those it passed the request on to let it go, and route
    // information that still comes for it is not added. False when none was
    // asked for.
    bool giveUp(const UID& unit);
    // Asks for the pod of the computer last asked for, forgetting whether
    // the pod was answered; false when none was asked for.
    bool requestPod();
    // Removes the route last asked for, through the unit `unit`; false when
    // none was asked for.
    bool removeRoute(const UID& unit);
    // The answer once the request was refused or its addition answered, or
    // whatever came within the time.
    RouteAnswer awaitRouteAnswer(std::chrono::milliseconds timeout) const;
    // How far the last request got so far.
    RouteAnswer lastAnswer() const;
    // Renames a computer, as an operator does at the station: the unit
    // renames it and tells its other stations and, through the network, the
    // other units. The old name sent is the last one the station heard.
    void renameCip(const UID& cip, const UnicodeString& name);
    // The computers reported on or off or renamed to the station since the
    // last call, in order, each as "CIP ON" or "CIP OFF" and the computer's
    // UID, or as "NAME", the UID and the new name.
    std::vector<std::string> takeCipEvents();

protected:
    void answer(const peer::Bytes& packet) override;

private:
    std::optional<UID> askedFor() const;
    void keepPinging();

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::optional<UID> asked_;
    std::chrono::steady_clock::time_point askedAt_;
    Mode mode_ = SHARED;
    Adding adding_ = AT_ONCE;
    std::optional<Route> held_;
    RouteAnswer answer_;
    std::vector<std::string> cipEvents_;
    std::map<UID, UnicodeString> cipNames_;  // as last heard
    int pingsLeft_ = 0;
    bool stopping_ = false;
    std::condition_variable pingWait_;
    std::thread pinger_;  // started by the first plug
};

}  // namespace sim::run
