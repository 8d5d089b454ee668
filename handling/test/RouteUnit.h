#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "sim/board/NetworkSandbox.h"
#include "sim/fixtures/handling/InstalledUnit.h"
#include "sim/fixtures/handling/RoutePeers.h"
#include "sim/fixtures/handling/UnitUids.h"

namespace keltest {

// One unit of two DOV-side and two CIP-side ports on the simulated board with
// its communications running and the packet factory, the route handling and
// the core's port queries installed, as start-up installs them. The live
// database holds what discovery records for its cables:
//   1 dovA, 2 dovB (stations, their own port 1),
//   129 cipA (a computer's pod, its port 1),
//   130 kelDown1 (a unit whose DOV-side port 1 is cabled here; it reaches cipR).
// Peers stand in for each of them. The live database and the route state are
// emptied again after each test.
class RouteUnit : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the communications with the computer and the unit on their ports.
    void start();
    // The pending request of the route handling, read under the core lock.
    static bool requestPending();
    // Waits until the matrix has the input switched with the settings, or not
    // switched at all when the settings are 0.
    bool awaitSwitch(int dovIndex, int cipIndex, int settings);

    // The station asks for a route and switches what it is granted; the route.
    std::optional<Route> connect(Station& station, const UID& dov, const UID& cip, int keymse,
                                 int video);

    // First: the threads started afterwards run in the private network.
    sim::NetworkSandbox& network_ = sim::programNetwork();
    InstalledUnit unit_{self, 2, 2};
    sim::Board& board_ = unit_.board;
    // The peers on the cables: silent cables would stretch every sweep of the link master.
    sim::FakeCip pod_{board_.cable(129)};
    sim::FakeCip kel_{board_.cable(130)};
    Station a_{board_.cable(1)};
    Station b_{board_.cable(2)};
};

}  // namespace keltest
