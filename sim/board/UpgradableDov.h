#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/board/DovUpdateForms.h"
#include "sim/board/PeerDevice.h"

namespace sim {

// A user station that takes a firmware image from the unit over its own link,
// as a station does. It polls throughout; while the unit's update module holds
// the port (its slave stopped) it answers the module's ping with its echo, as
// it answers any ping, and the upgrade request addressed to it starts its
// side: it asks for sector 0, keeps each sector it gets and asks for the
// next; transfer complete ends the image, and the station pings, as one that
// restarted with the new firmware. Then it is a station as before. Carried by
// a PollingLink like any station.
class UpgradableDov : public DovPeer {
public:
    using Sector = dovupdate::Sector;
    struct Upgrade {
        std::vector<Sector> sectors;
        bool complete = false;
    };

    UpgradableDov(const UID& uid, const UnicodeString& name, int ownPort = 1);

    // Every upgrade begun, oldest first.
    std::vector<Upgrade> upgrades() const;
    // Waits until `count` upgrades are complete; false on time-out.
    bool waitForUpgrades(std::size_t count, std::chrono::milliseconds timeout) const;

protected:
    void answer(const peer::Bytes& packet) override;

private:
    // Each is called with the lock held and gives the station's answer, if any.
    std::optional<peer::Bytes> upgradeRequested(const peer::Bytes& packet);
    std::optional<peer::Bytes> transferred(const peer::Bytes& packet);

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Upgrade> upgrades_;
};

}  // namespace sim
