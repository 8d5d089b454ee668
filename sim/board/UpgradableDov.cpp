/*
 * Adds the update dialogue to an ordinary station. Each received packet first gets the base
 * class's handling; then an upgrade request opens a new record, sectors fill the newest one and
 * transfer complete closes it. Each of these steps yields at most one reply, which is queued for
 * the link to carry. The records are shared with waiting threads under the lock.
 */
#include "sim/board/UpgradableDov.h"

#include <algorithm>

#include "dezedu/Control.h"
#include "dezedu/Packet.h"
#include "dezedu/Transfer.h"

namespace sim {

namespace {

// A packet of the update as the station sends it: its addresses, the length,
// the command and the payload.
peer::Bytes packet(std::uint8_t command, const peer::Bytes& payload) {
    peer::Bytes bytes(Packet::HEADER_SIZE + payload.size());
    bytes[0] = Packet::PLAIN_HEADER;
    bytes[1] = Packet::PLAIN_HEADER;
    // The command is counted in, so a payload of 3 bytes gives 4.
    bytes[2] = static_cast<std::uint8_t>(payload.size() + 1);
    bytes[3] = command;
    std::copy(payload.begin(), payload.end(), bytes.begin() + Packet::HEADER_SIZE);
    return bytes;
}

}  // namespace

UpgradableDov::UpgradableDov(const UID& uid, const UnicodeString& name, int ownPort)
    : DovPeer(uid, name, ownPort) {}

std::vector<UpgradableDov::Upgrade> UpgradableDov::upgrades() const {
    std::lock_guard<std::mutex> guard(lock_);
    return upgrades_;
}

bool UpgradableDov::waitForUpgrades(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] {
        std::size_t complete = 0;
        // Only finished images count, so an upgrade that was begun and then abandoned does not
        // satisfy the wait.
        for (const Upgrade& upgrade : upgrades_) complete += upgrade.complete ? 1 : 0;
        return complete >= count;
    });
}

void UpgradableDov::answer(const peer::Bytes& received) {
    DovPeer::answer(received);
    std::optional<peer::Bytes> reply;
    {
        std::lock_guard<std::mutex> guard(lock_);
        switch (typeOf(received)) {
            case Control::TYPE:
                reply = upgradeRequested(received);
                break;
            case TransferSend::TYPE:
                reply = transferred(received);
                break;
            default:
                // Other packets leave the records unchanged, so no waiter needs waking.
                return;
        }
    }
    changed_.notify_all();
    // Queued after the lock is released, so `lock_` is not held during the call into the base
    // class.
    if (reply) queue(*reply);
}

std::optional<peer::Bytes> UpgradableDov::upgradeRequested(const peer::Bytes& received) {
    const ControlKel request(view(received));
    if (!request.isWhole() || request.getPurpose() != Control::UPGRADE_FIRMWARE ||
        request.getDestination() != uid()) {
        return std::nullopt;
    }
    // A request during an unfinished upgrade opens another record; the old one stays incomplete,
    // and later sectors go to the new one.
    upgrades_.push_back({});
    return packet(dovupdate::TRANSFER, dovupdate::sectorRequest(0));
}

std::optional<peer::Bytes> UpgradableDov::transferred(const peer::Bytes& received) {
    // Transfer messages count only between an upgrade request and its transfer complete; outside
    // that they are dropped without a reply.
    if (upgrades_.empty() || upgrades_.back().complete) return std::nullopt;
    const peer::Bytes transfer(received.begin() + Packet::HEADER_SIZE, received.end());
    if (std::optional<Sector> sector = dovupdate::sectorData(transfer)) {
        // Read before the sector is moved away. The request follows the number received, so sector
        // 4 leads to a request for 5, whatever came before it.
        const int next = sector->number + 1;
        upgrades_.back().sectors.push_back(std::move(*sector));
        return packet(dovupdate::TRANSFER, dovupdate::sectorRequest(next));
    }
    if (dovupdate::subType(transfer) != dovupdate::TRANSFER_COMPLETE) return std::nullopt;
    // Closing the record makes a repeated transfer complete fall to the check at the top, so only
    // the first is answered with a ping.
    upgrades_.back().complete = true;
    return ping();
}

}  // namespace sim
