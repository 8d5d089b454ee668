#include "CoreCleanUp.h"

#include <gtest/gtest.h>

#include "core/DynamicDB.h"
#include "core/RouteHandler.h"

namespace keltest {

namespace {

// Every port number a message or a table can carry: one byte on the wire.
constexpr int PORTS = 256;

void endRoutes(const std::vector<UID>& stations) {
    RouteHandler& routes = RouteHandler::instance();
    // As when the requesting device goes: the unit it was passed on to is unlocked.
    if (routes.isProcessingRouteRequest() != 0)
        routes.clearProcessingRouteRequest(routes.getRequestingPort());
    EXPECT_EQ(0, routes.isProcessingRouteRequest()) << "a route request still pending";
    for (int port = 0; port < PORTS; ++port) routes.removeSavedPodData(port);
    for (const UID& station : stations) {
        routes.removeSavedPodRequest(station);
        EXPECT_EQ(0, routes.getSavedPodRequestPort(station)) << "a pod request of " << station;
    }
}

void emptyDatabase() {
    DynamicDB& db = DynamicDB::instance();
    for (int port = 0; port < PORTS; ++port) {
        if (db.getSwitchedOutPort(port) != 0) db.removeSwitchedRoute(port);
        db.removeAllDovsUsingLink(port);
    }
    // Before the links: a reported CIP is taken away through the unit's link.
    for (const DynamicDB::RemoteCip& cip : db.getRemoteCips()) {
        for (int port = 0; port < PORTS; ++port) {
            if (db.getLink(port) != nullptr) db.remoteCipDisconnected(port, cip.first);
        }
    }
    for (int port = 0; port < PORTS; ++port) {
        Link* link = db.getLink(port);
        if (link == nullptr) continue;
        // A link is in the list of its device's kind, or in none.
        db.removeConnectedCip(link);
        db.removeConnectedDov(link);
        db.removeConnectedKel(link);
        db.removeLink(port);
    }
    db.setPortMap(PortMap(0, 0));

    for (const DynamicDB::RemoteCip& cip : db.getRemoteCips())
        ADD_FAILURE() << "the reported CIP " << cip.first << " stayed";
    // What stays listed names a Link deleted while it was still listed: not read.
    EXPECT_EQ(0u, db.getCipLinks().size()) << "connected CIPs whose link is gone";
    EXPECT_EQ(0u, db.getDovLinks().size()) << "connected DOVs whose link is gone";
}

}  // namespace

void cleanUpCore(const std::vector<UID>& stations) {
    endRoutes(stations);
    emptyDatabase();
}

}  // namespace keltest
