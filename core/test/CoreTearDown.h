#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/Device.h"
#include "dezedu/Link.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// What a test of the switch core built in the process's singletons, taken
// down again through their own operations, so that the next test of the same
// program starts from the state a fresh process has. Each is called with the
// debug switches off, so that it writes nothing.
namespace coretest {

// Every port number a message can carry, which covers every port map.
inline constexpr int LAST_PORT = 255;

// Every Link, with the units cabled by it and the CIPs those units reported,
// every switched route and every station using a link leave the live
// database, in the order discovery takes them out when cables go, and it has
// no ports again. What cannot be taken out (an entry whose Link the test
// removed by itself) fails the test.
inline void emptyLiveDatabase() {
    DynamicDB& db = DynamicDB::instance();
    for (int port = 0; port <= LAST_PORT; ++port) {
        db.removeSwitchedRoute(port);
        db.removeAllDovsUsingLink(port);
        Link* link = db.getLink(port);
        if (link == nullptr) continue;
        for (const DynamicDB::RemoteCip& cip : db.getRemoteCips())
            db.remoteCipDisconnected(port, cip.first);
        db.removeConnectedCip(link);
        db.removeConnectedDov(link);
        db.removeConnectedKel(link);
        db.removeLink(port);
    }
    // A CIP named while no unit reported it goes once a unit that never
    // reported it withdraws it.
    if (!db.getRemoteCips().empty()) {
        constexpr int ANY_PORT = 0;
        Link* standIn = new Link(ANY_PORT, 0, new Device(UID(UID::KEL), UnicodeString()));
        if (db.addLink(ANY_PORT, standIn) != 0) {
            for (const DynamicDB::RemoteCip& cip : db.getRemoteCips())
                db.remoteCipDisconnected(ANY_PORT, cip.first);
            db.removeLink(ANY_PORT);
        }
    }
    EXPECT_TRUE(db.getRemoteCips().empty()) << "CIPs left reported by units that are gone";
    EXPECT_TRUE(db.getCipLinks().empty()) << "CIPs left connected by Links that are gone";
    EXPECT_TRUE(db.getDovLinks().empty()) << "DOVs left connected by Links that are gone";
    EXPECT_TRUE(db.getKelPorts().empty()) << "units left connected by Links that are gone";
    db.setPortMap(PortMap(0, 0));
}

// Empties the live database when it goes, for a test without a fixture.
class LiveDatabaseEmptied {
public:
    LiveDatabaseEmptied() = default;
    ~LiveDatabaseEmptied() { emptyLiveDatabase(); }
    LiveDatabaseEmptied(const LiveDatabaseEmptied&) = delete;
    LiveDatabaseEmptied& operator=(const LiveDatabaseEmptied&) = delete;
};

// The pending request ends as an unlock from the unit that asked ends it, and
// the pod data of every output goes, with the pod requests saved for the
// stations (kept by station, so the test names the ones it used).
inline void endRouteHandling(std::initializer_list<UID> stations) {
    RouteHandler& handler = RouteHandler::instance();
    if (handler.isProcessingRouteRequest() != 0) handler.routeUnlock(handler.getRequestingPort());
    for (int port = 0; port <= LAST_PORT; ++port) handler.removeSavedPodData(port);
    for (const UID& station : stations) handler.removeSavedPodRequest(station);
}

// Discovery tells no controller, is outside the initial scan and has counted
// no name report.
inline void idleDiscovery() {
    DeviceDiscovery& discovery = DeviceDiscovery::instance();
    discovery.setCommsController(nullptr);
    discovery.setInitialScan(1);
    discovery.setInitialScan(0);
}

}  // namespace coretest
