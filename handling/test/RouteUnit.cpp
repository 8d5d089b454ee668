/*
 * Prepares the cabled unit that the route tests share and offers the exchanges they have in
 * common. SetUp only fills the live database; start brings up the communications separately, so a
 * test can configure more in between. Once they run, the database and the pending request are
 * touched under the core lock, and the matrix is polled until it shows the expected switch.
 */
#include "RouteUnit.h"

#include <thread>

#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRequest.h"
#include "sim/fixtures/core/CoreTearDown.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace keltest {

namespace {

// The second argument is the port at the far end of the cable, which is port 1 for every device
// recorded here.
Link* newLink(int port, const UID& id) {
    return new Link(port, 1, new Device(id, sim::unicodeText("device")));
}

}  // namespace

void RouteUnit::SetUp() {
    DynamicDB& db = DynamicDB::instance();
    {
        const CoreLockHolder core;
        ASSERT_EQ(1, db.addConnectedDov(1, newLink(1, dovA)));
        ASSERT_EQ(1, db.addConnectedDov(2, newLink(2, dovB)));
        ASSERT_EQ(1, db.addConnectedCip(129, newLink(129, cipA)));
        ASSERT_EQ(1, db.addConnectedKel(130, newLink(130, kelDown1)));
        ASSERT_EQ(1, db.remoteCipConnected(130, cipR, sim::unicodeText("r")));
    }
    board_.stretchLinkTimeouts(10);  // the peers' answers come in time under load
}

void RouteUnit::TearDown() {
    // Comes first, so that the communications no longer work on the route state and the database
    // while these are emptied.
    unit_.controller.shutdownComms();
    coretest::endRouteHandling({dovA, dovB});
    coretest::emptyLiveDatabase();
}

void RouteUnit::start() {
    ASSERT_EQ(1, unit_.controller.startupComms());
    // The types have to agree with the links SetUp recorded: a computer's pod on 129 and a unit on
    // 130.
    ASSERT_EQ(1, unit_.controller.setOutportDeviceConnectedType(129, UID::CIP));
    ASSERT_EQ(1, unit_.controller.setOutportDeviceConnectedType(130, UID::KEL));
}

bool RouteUnit::requestPending() {
    const CoreLockHolder core;
    return RouteHandler::instance().isProcessingRouteRequest() != 0;
}

bool RouteUnit::awaitSwitch(int dovIndex, int cipIndex, int settings) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    for (;;) {
        const std::optional<sim::MatrixSwitch> now = board_.matrix().switchOf(dovIndex);
        // With settings 0 cipIndex is ignored and only the absence of a switch counts; otherwise
        // both the output and the settings must match.
        const bool reached = settings == 0
                                 ? !now.has_value()
                                 : now && now->cipIndex == cipIndex && now->settings == settings;
        if (reached) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(POLL_PERIOD);
    }
}

// Each step needs the one before it: the route to add is the one read from the information that
// answers the request. Nothing is returned when a packet is not acknowledged or no information
// comes. A returned route does not prove that the matrix has switched yet; awaitSwitch checks
// that.
std::optional<Route> RouteUnit::connect(Station& station, const UID& dov, const UID& cip,
                                        int keymse, int video) {
    const auto ukeymse = static_cast<std::uint32_t>(keymse);
    const auto uvideo = static_cast<std::uint32_t>(video);
    if (!station.send(wire(RouteRequestKel(cip, dov, ukeymse, uvideo)))) return std::nullopt;
    const std::optional<Bytes> info = station.await(RouteInfo::TYPE);
    if (!info) return std::nullopt;
    const Route route = read<RouteInfoKel>(*info).getRoute();
    if (!station.send(wire(RouteAddKel(cip, dov, route, ukeymse, uvideo)))) return std::nullopt;
    return route;
}

}  // namespace keltest
