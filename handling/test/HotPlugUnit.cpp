/*
 * Brings a whole unit up before each test and down after it, and lets tests wait for what its
 * threads do in their own time. SetUp installs the handlers before it starts the threads that call
 * them, and TearDown stops those threads before it takes the handlers away. Waiting is by polling
 * until ANSWER has passed: eventually() looks at the database under the core lock, while
 * awaitEvent() goes again through the packets a peer has received, which received() picks by type
 * and events() decodes.
 */
#include "HotPlugUnit.h"

#include <thread>

#include "comms/DezeduFactoryFilter.h"
#include "core/CoreLock.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/Device.h"
#include "handling/PFKel.h"

namespace keltest {

const UID HotPlugUnit::self = UID(0x01, 0x02, 0x03, 0, 0, 0x40, UID::KEL, 0x07);

void HotPlugUnit::SetUp() {
    {
        // The lock covers the port map alone and is released before any thread is started.
        const CoreLockHolder core;
        DynamicDB::instance().setPortMap(PortMap(2, 2));
    }
    for (int port : {1, 2, 129, 130}) plug(port, false);
    PresenceMessageHandling::install(&presence_);
    RouteMessageHandling::install(&routes_);
    PortQueries::install(&queries_);
    DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
    DeviceDiscovery::instance().setCommsController(&controller_);
    board_.stretchLinkTimeouts(10);  // the peers' answers come in time under load
    ASSERT_EQ(1, controller_.startupComms());
    ASSERT_NE(pthread_t{}, PortScanner::instance().startHotPlugHandler());
}

void HotPlugUnit::TearDown() {
    // The threads end first, so none of them can meet a handler pointer already set back to null.
    PortScanner::instance().stopHotPlugHandler();
    controller_.shutdownComms();
    DeviceDiscovery::instance().setCommsController(nullptr);
    DezeduFactoryFilter::instance().setFactory(nullptr);
    PortQueries::install(nullptr);
    RouteMessageHandling::install(nullptr);
    PresenceMessageHandling::install(nullptr);
}

bool HotPlugUnit::eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    for (;;) {
        {
            // Held for the check only: the unit's threads need the lock during the sleep to bring
            // about what is awaited.
            const CoreLockHolder core;
            if (holds()) return true;
        }
        // Looked at after the condition, so the condition is tried at least once, and once more
        // after the last sleep.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(POLL_PERIOD);
    }
}

// Takes no lock itself, so call it from a condition given to eventually(), which holds the core
// lock.
std::optional<UnicodeString> HotPlugUnit::nameOn(int port) {
    const Link* link = DynamicDB::instance().getLink(port);
    if (link == nullptr || link->getDevice() == nullptr) return std::nullopt;
    return link->getDevice()->getName();
}

std::vector<Bytes> HotPlugUnit::received(const sim::PeerDevice& peer, std::uint8_t type) {
    std::vector<Bytes> found;
    for (const Bytes& packet : peer.received()) {
        // The type is the fourth byte; shorter packets are passed over.
        if (packet.size() > 3 && packet[3] == type) found.push_back(packet);
    }
    return found;
}

std::vector<EventDeviceKel> HotPlugUnit::events(const sim::PeerDevice& peer) {
    std::vector<EventDeviceKel> found;
    for (const Bytes& packet : received(peer, EventDevice::TYPE)) found.push_back(read<EventDeviceKel>(packet));
    return found;
}

std::optional<EventDeviceKel> HotPlugUnit::awaitEvent(const sim::PeerDevice& peer, std::uint32_t kind,
                                                      const UID& about, std::size_t after) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    for (;;) {
        const std::vector<EventDeviceKel> received = events(peer);
        // With `after` at 2 the search starts at the third event, so earlier ones of the same kind
        // and device do not count.
        for (std::size_t i = after; i < received.size(); ++i) {
            if (received[i].getEventType() == kind && received[i].getDeviceUid() == about) return received[i];
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(POLL_PERIOD);
    }
}

}  // namespace keltest
