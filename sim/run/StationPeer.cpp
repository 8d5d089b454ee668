/*
 * Plays a user station at the far end of a cable: the public calls build packets and queue them,
 * and answer() takes what the unit sends and moves the state of one route request on.
 * requestRoute() starts a request and resets its state; giving up, asking for the pod and removing
 * the route refer to that request and return false before there is one. lock_ guards this state
 * and is released before each queue() call. A separate thread repeats the ping after the cable is
 * plugged in.
 */
#include "sim/run/StationPeer.h"

#include <sstream>

#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "dezedu/WireBytes.h"

namespace sim::run {

namespace {

using peer::wire;

template <class Message>
std::optional<Message> read(const peer::Bytes& packet) {
    Message message(WireBytes(packet.data(), static_cast<int>(packet.size())));
    if (!message.isWhole()) return std::nullopt;
    return message;
}

}  // namespace

// Sets the flag under the lock, so the pinger cannot miss it between testing stopping_ and
// starting to wait, and joins with the lock free, since the pinger needs it to end.
StationPeer::~StationPeer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    pingWait_.notify_all();
    if (pinger_.joinable()) pinger_.join();
}

// A replug refills the count for the thread already there: 20 pings with 500 ms between them last
// about 9.5 s.
void StationPeer::cabled() {
    std::lock_guard<std::mutex> guard(lock_);
    pingsLeft_ = PINGS;
    if (!pinger_.joinable()) pinger_ = std::thread(&StationPeer::keepPinging, this);
    pingWait_.notify_all();
}

void StationPeer::keepPinging() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        if (pingsLeft_ == 0) {
            pingWait_.wait(guard);
            continue;
        }
        // Counted before the lock is released: a ping back meanwhile sets the count to 0, and
        // lowering it afterwards would give -1, which the test for 0 misses.
        --pingsLeft_;
        guard.unlock();
        queue(ping());
        guard.lock();
        pingWait_.wait_for(guard, PING_AGAIN, [this] { return stopping_; });
    }
}

void StationPeer::requestRoute(const UID& cip, Mode mode, Adding adding) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        asked_ = cip;
        mode_ = mode;
        adding_ = adding;
        held_.reset();
        answer_ = RouteAnswer();
        askedAt_ = std::chrono::steady_clock::now();
    }
    queue(wire(RouteRequestKel(cip, uid(), mode, mode)));
}

std::optional<UID> StationPeer::askedFor() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
}

bool StationPeer::giveUp(const UID& unit) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!asked_) return false;
        // Marked before the unlock is queued, so route information arriving in between is dropped.
        answer_.givenUp = true;
    }
    queue(wire(RouteUnlockKel(unit)));
    return true;
}

bool StationPeer::addHeld() {
    std::unique_lock<std::mutex> guard(lock_);
    if (!held_ || answer_.givenUp || answer_.refused) return false;
    // Taken out under the lock, so a second call finds nothing held. asked_ has a value here,
    // since answer() holds a route only after a request.
    const Route route = *held_;
    held_.reset();
    answer_.held = false;
    answer_.added = true;
    const UID cip = *asked_;
    const Mode mode = mode_;
    guard.unlock();
    queue(wire(RouteAddKel(cip, uid(), route, mode, mode)));
    return true;
}

bool StationPeer::requestPod() {
    std::optional<UID> cip;
    {
        std::lock_guard<std::mutex> guard(lock_);
        cip = asked_;
        answer_.podAnswered = false;
    }
    if (!cip) return false;
    queue(wire(RoutePodKel(*cip, uid(), RoutePod::MATING_CALL)));
    return true;
}

bool StationPeer::removeRoute(const UID& unit) {
    const std::optional<UID> cip = askedFor();
    if (!cip) return false;
    queue(wire(RouteRemoveKel(unit, uid(), *cip)));
    return true;
}

// Being granted or added does not end the wait; after a timeout refused and podAnswered are both
// false.
StationPeer::RouteAnswer StationPeer::awaitRouteAnswer(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [this] { return answer_.refused || answer_.podAnswered; });
    return answer_;
}

StationPeer::RouteAnswer StationPeer::lastAnswer() const {
    std::lock_guard<std::mutex> guard(lock_);
    return answer_;
}

void StationPeer::renameCip(const UID& cip, const UnicodeString& name) {
    UnicodeString old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A computer not heard of yet gets a default-constructed name here. The new name is kept
        // at once, so the next rename sends it as the old one.
        old = cipNames_[cip];
        cipNames_[cip] = name;
    }
    EventNameKel rename(UID(UID::THIS_UNIT), EventName::NAME_UPDATED, cip, old, name, uid(),
                        UnicodeString());
    rename.setUids(UID(UID::THIS_UNIT), uid());
    queue(wire(rename));
}

std::vector<std::string> StationPeer::takeCipEvents() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> events;
    events.swap(cipEvents_);
    return events;
}

// Pings and events count at any time, route packets only after a request.
void StationPeer::answer(const peer::Bytes& packet) {
    UpgradableDov::answer(packet);
    const std::uint8_t type = typeOf(packet);
    std::unique_lock<std::mutex> guard(lock_);
    if (type == DevicePing::TYPE) pingsLeft_ = 0;
    if (type == EventDevice::TYPE) {
        const std::optional<EventDeviceKel> event = read<EventDeviceKel>(packet);
        if (!event) return;
        const std::uint32_t kind = event->getEventType();
        if (kind != EventDevice::CIP_ON && kind != EventDevice::CIP_OFF) return;
        std::ostringstream line;
        line << (kind == EventDevice::CIP_ON ? "CIP ON " : "CIP OFF ") << event->getDeviceUid();
        cipEvents_.push_back(line.str());
        if (kind == EventDevice::CIP_ON) cipNames_[event->getDeviceUid()] = event->getDeviceName();
        return;
    }
    if (type == EventName::TYPE) {
        const std::optional<EventNameKel> event = read<EventNameKel>(packet);
        if (!event || event->getEventType() != EventName::NAME_UPDATED) return;
        std::ostringstream line;
        line << "NAME " << event->getDeviceUid() << ' ' << event->getNewName();
        cipEvents_.push_back(line.str());
        cipNames_[event->getDeviceUid()] = event->getNewName();
        return;
    }
    if (!asked_) return;
    if (type == RouteInfo::TYPE) {
        const std::optional<RouteInfoKel> info = read<RouteInfoKel>(packet);
        if (!info || info->getSource() != *asked_ || answer_.granted || answer_.givenUp) return;
        answer_.granted = std::chrono::steady_clock::now() - askedAt_;
        if (adding_ == WHEN_TOLD) {
            held_ = info->getRoute();
            answer_.held = true;
            return;
        }
        // Set before the packet goes out, because a pod reply counts only once added is true.
        // Computer and mode are copied while locked, as a new request may change them afterwards.
        answer_.added = true;
        const UID cip = *asked_;
        const Mode mode = mode_;
        guard.unlock();
        queue(wire(RouteAddKel(cip, uid(), info->getRoute(), mode, mode)));
    } else if (type == RouteRefuse::TYPE) {
        const std::optional<RouteRefuseKel> refusal = read<RouteRefuseKel>(packet);
        if (!refusal || refusal->getCipUid() != *asked_) return;
        answer_.refused = true;
        answer_.reason = refusal->getReason();
    } else if (type == RoutePod::TYPE && answer_.added) {
        answer_.podAnswered = true;
    } else {
        return;
    }
    // Waiters test refused and podAnswered again, so an addition alone wakes them without ending
    // their wait.
    changed_.notify_all();
}

}  // namespace sim::run
