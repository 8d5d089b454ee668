#include "sim/run/StationPeer.h"

#include "dezedu/DevicePing.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "dezedu/WireBytes.h"

namespace sim::run {

namespace {

// The access mode a station asks for, for keyboard and mouse and for video.
constexpr std::uint32_t SHARED = 1;

using peer::wire;

template <class Message>
std::optional<Message> read(const peer::Bytes& packet) {
    Message message(WireBytes(packet.data(), static_cast<int>(packet.size())));
    if (!message.isWhole()) return std::nullopt;
    return message;
}

}  // namespace

StationPeer::~StationPeer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    pingWait_.notify_all();
    if (pinger_.joinable()) pinger_.join();
}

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
        --pingsLeft_;
        guard.unlock();
        queue(ping());
        guard.lock();
        pingWait_.wait_for(guard, PING_AGAIN, [this] { return stopping_; });
    }
}

void StationPeer::requestRoute(const UID& cip) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        asked_ = cip;
        answer_ = RouteAnswer();
        askedAt_ = std::chrono::steady_clock::now();
    }
    queue(wire(RouteRequestKel(cip, uid(), SHARED, SHARED)));
}

std::optional<UID> StationPeer::askedFor() const {
    std::lock_guard<std::mutex> guard(lock_);
    return asked_;
}

bool StationPeer::requestPod() {
    const std::optional<UID> cip = askedFor();
    if (!cip) return false;
    queue(wire(RoutePodKel(*cip, uid(), RoutePod::PORT1_ACTIVE)));
    return true;
}

void StationPeer::giveUp(const UID& unit) { queue(wire(RouteUnlockKel(unit))); }

bool StationPeer::removeRoute(const UID& unit) {
    const std::optional<UID> cip = askedFor();
    if (!cip) return false;
    queue(wire(RouteRemoveKel(unit, uid(), *cip)));
    return true;
}

StationPeer::RouteAnswer StationPeer::awaitRouteAnswer(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [this] { return answer_.refused || answer_.podAnswered; });
    return answer_;
}

StationPeer::RouteAnswer StationPeer::lastAnswer() const {
    std::lock_guard<std::mutex> guard(lock_);
    return answer_;
}

void StationPeer::answer(const peer::Bytes& packet) {
    UpgradableDov::answer(packet);
    const std::uint8_t type = typeOf(packet);
    std::unique_lock<std::mutex> guard(lock_);
    if (type == DevicePing::TYPE) pingsLeft_ = 0;
    if (!asked_) return;
    if (type == RouteInfo::TYPE) {
        const std::optional<RouteInfoKel> info = read<RouteInfoKel>(packet);
        if (!info || info->getSource() != *asked_ || answer_.added) return;
        answer_.added = true;
        answer_.granted = std::chrono::steady_clock::now() - askedAt_;
        const UID cip = *asked_;
        guard.unlock();
        queue(wire(RouteAddKel(cip, uid(), info->getRoute(), SHARED, SHARED)));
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
    changed_.notify_all();
}

}  // namespace sim::run
