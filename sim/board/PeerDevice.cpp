/*
 * Plays the packet-level behaviour of devices at the end of a cable. The link passes each arriving
 * packet to receive(), which logs it and lets the subclass queue its answers; the link then peeks
 * at the outbox with nextToSend() and confirms with handedOver(), which moves the packet to the
 * sent log. One mutex guards the outbox and both logs, and waiters are woken whenever a log grows.
 * A cascaded unit also keeps its list of computers under a second mutex.
 */
#include "sim/board/PeerDevice.h"

#include <algorithm>
#include <utility>

#include "dezedu/CipStatus.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/WireBytes.h"

namespace sim {

using peer::wire;

PeerDevice::PeerDevice(const UID& uid, const UnicodeString& name, int ownPort)
    : uid_(uid), name_(name), ownPort_(ownPort) {}

void PeerDevice::receive(const peer::Bytes& packet) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(packet);
    }
    changed_.notify_all();
    // Called after the mutex is released, because the answers go through queue(), which locks it
    // again.
    answer(packet);
}

std::optional<peer::Bytes> PeerDevice::nextToSend() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (outbox_.empty()) return std::nullopt;
    // The packet stays at the front until handedOver(), so a failed exchange offers the same one
    // again.
    return outbox_.front();
}

void PeerDevice::handedOver() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (outbox_.empty()) return;
        sent_.push_back(outbox_.front());
        outbox_.pop_front();
    }
    changed_.notify_all();
}

std::vector<peer::Bytes> PeerDevice::received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<peer::Bytes> PeerDevice::sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}

bool PeerDevice::waitForSent(std::uint8_t type, std::chrono::milliseconds timeout) const {
    return waitFor(sent_, type, timeout);
}

bool PeerDevice::waitForReceived(std::uint8_t type, std::chrono::milliseconds timeout) const {
    return waitFor(received_, type, timeout);
}

// The log is passed by reference and read only under the mutex. Logs are never emptied, so a
// packet that was logged before the call satisfies the wait at once.
bool PeerDevice::waitFor(const std::vector<peer::Bytes>& log, std::uint8_t type,
                         std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        return std::any_of(log.begin(), log.end(),
                           [type](const peer::Bytes& p) { return typeOf(p) == type; });
    });
}

void PeerDevice::queue(const peer::Bytes& packet) {
    std::lock_guard<std::mutex> guard(lock_);
    outbox_.push_back(packet);
}

peer::Bytes PeerDevice::ping() const {
    return wire(DevicePingKel(ownPort_));
}

peer::Bytes PeerDevice::echo() const {
    return wire(DeviceEchoKel(ownPort_, uid_));
}

peer::Bytes PeerDevice::nameResponse(const UID& to) const {
    ConfigureNameKel response(to, ConfigureSetting::RESPONSE, name_);
    // The answer goes back to the asker, with this device as its source.
    response.setUids(to, uid_);
    return wire(response);
}

std::optional<UID> PeerDevice::nameRequestFrom(const peer::Bytes& packet) {
    if (typeOf(packet) != Configure::TYPE) return std::nullopt;
    const ConfigureKel request(view(packet));
    // Wholeness is tested before the action and purpose are read, so a truncated packet is not
    // taken for a request.
    if (!request.isWhole() || request.getAction() != ConfigureSetting::GET ||
        request.getPurpose() != Configure::NAME) {
        return std::nullopt;
    }
    return request.getSource();
}

void CipPeer::answer(const peer::Bytes& packet) {
    if (typeOf(packet) == DevicePing::TYPE) {
        queue(echo());
    } else if (typeOf(packet) == CipStatus::TYPE) {
        // Not locked, nobody typing: the pod may change hands.
        queue(wire(CipReplyKel(0, 0, 0, 0)));
    } else if (std::optional<UID> from = nameRequestFrom(packet)) {
        queue(nameResponse(*from));
    }
}

DovPeer::DovPeer(const UID& uid, const UnicodeString& name, int ownPort)
    : PeerDevice(uid, name, ownPort) {
    // Queued during construction, so the ping is already waiting when a link first asks for a
    // packet.
    queue(ping());
}

void DovPeer::answer(const peer::Bytes& packet) {
    if (typeOf(packet) == DevicePing::TYPE) {
        queue(echo());
    } else if (std::optional<UID> from = nameRequestFrom(packet)) {
        queue(nameResponse(*from));
    }
}

KelPeer::KelPeer(const UID& uid, const UnicodeString& name, int ownPort, Place place,
                 std::vector<RemoteCip> cips)
    : PeerDevice(uid, name, ownPort), place_(place), cips_(std::move(cips)) {
    if (place_ == ABOVE) queue(ping());
}

void KelPeer::reportCip(const RemoteCip& cip, bool on) {
    std::lock_guard<std::mutex> guard(cipsLock_);
    auto same = [&cip](const RemoteCip& c) { return c.uid == cip.uid; };
    // Dropping any entry with the same UID first keeps each computer listed once, and a repeated
    // report replaces its name.
    cips_.erase(std::remove_if(cips_.begin(), cips_.end(), same), cips_.end());
    if (on) cips_.push_back(cip);
    // Before the unit is known nothing is queued, so a computer that comes and goes in that time
    // is never reported. The list's mutex is held while queue() takes the outbox mutex; keep that
    // order everywhere.
    if (unit_) queue(eventDevice(*unit_, cip, on));
}

void KelPeer::answer(const peer::Bytes& packet) {
    const std::uint8_t type = typeOf(packet);
    if (type == DevicePing::TYPE) {
        queue(echo());
        // The ping back draws an echo from the unit, and that echo is what supplies the unit's UID
        // below.
        if (place_ == BELOW) queue(ping());
    } else if (type == DeviceEcho::TYPE) {
        const DeviceEchoKel unitEcho(view(packet));
        // Held over both the UID and the reports, so a concurrent reportCip() falls wholly before
        // or after them and no computer is missed or reported twice.
        std::lock_guard<std::mutex> guard(cipsLock_);
        // Only the first echo triggers the full report; later ones change nothing.
        if (unit_) return;
        unit_ = unitEcho.getRemoteUid();
        for (const RemoteCip& cip : cips_) queue(eventDevice(*unit_, cip, true));
    } else if (std::optional<UID> from = nameRequestFrom(packet)) {
        queue(nameResponse(*from));
    }
}

peer::Bytes KelPeer::eventDevice(const UID& unit, const RemoteCip& cip, bool on) const {
    EventDeviceKel event(unit, on ? EventDevice::CIP_ON : EventDevice::CIP_OFF, cip.uid, cip.name);
    event.setUids(unit, uid());
    return wire(event);
}

}  // namespace sim
