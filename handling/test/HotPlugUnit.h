#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RoutePeers.h"
#include "comms/CommsController.h"
#include "core/CorePortQueries.h"
#include "dezedu/Event.h"
#include "handling/PresenceHandlingKel.h"
#include "handling/RouteHandlingKel.h"
#include "sim/board/Board.h"
#include "sim/board/NetworkSandbox.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace keltest {

// A user station that can also speak for itself: its packets go out after
// its answers, in turn.
class Desk : public sim::DovPeer {
public:
    using DovPeer::DovPeer;
    void send(const Bytes& packet) { queue(packet); }
};

// A device on a cable, carried by the link of its side: answering where the
// unit polls (CIP side), polling where the unit answers (DOV side).
template <class Device, class Carrier>
struct OnCable {
    template <class... Args>
    OnCable(sim::Cable& cable, Args&&... args)
        : device(std::forward<Args>(args)...), link(cable, device) {}
    Device device;
    Carrier link;
};

// One unit of two DOV-side (1, 2) and two CIP-side (129, 130) ports, every
// cable out, running as start-up leaves it: its link threads, the
// communications thread and the hot-plug thread, with the packet factory,
// the presence and route handling and the core's port queries installed and
// discovery telling the CIP-side link master what each port holds. Tests
// plug devices in and take them out through the board's cables.
class HotPlugUnit : public ::testing::Test {
protected:
    static const UID self;

    void SetUp() override;
    void TearDown() override;

    void plug(int port, bool present = true) { board_.cable(port).setPresent(present); }
    // Waits until the condition, read under the core lock, holds.
    static bool eventually(const std::function<bool()>& holds);
    // The name of the device recorded on the port; nothing without one.
    static std::optional<UnicodeString> nameOn(int port);
    // Waits for a device event of that kind about `about` among what the
    // peer received, past the first `after` device events; nothing in time.
    static std::optional<EventDeviceKel> awaitEvent(const sim::PeerDevice& peer, std::uint32_t kind,
                                                    const UID& about, std::size_t after = 0);
    // The packets of the type the peer received, oldest first.
    static std::vector<Bytes> received(const sim::PeerDevice& peer, std::uint8_t type);
    // The device events the peer received, oldest first.
    static std::vector<EventDeviceKel> events(const sim::PeerDevice& peer);

    // First: the threads started afterwards run in the private network.
    sim::NetworkSandbox network_;
    sim::ScopedIdentity identity_{self};
    sim::Board board_{2, 2};
    CommsController controller_{PortMap(2, 2)};
    sim::ScopedInstall<OutboundQueue> outbound_{controller_};
    PresenceHandlingKel presence_;
    RouteHandlingKel routes_;
    CorePortQueries queries_;
};

}  // namespace keltest
