/*
 * Decides by destination type whether a message is handled on this unit, and forwards it where
 * another port should have it. One helper serves each device type; it looks up connections in
 * DynamicDB, sends any copies itself and returns true only if the caller should go on to process
 * the message. On false nothing more is to be done, as the message has by then been forwarded or
 * dropped. The order of the tests inside a helper matters, because the first match settles the
 * outcome.
 */
#include "handling/DestinationRouting.h"

#include "comms/Port.h"
#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemUser.h"
#include "dezedu/UnitIdentity.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

// The route protocol's messages are handled on every unit they reach.
constexpr std::uint32_t LAST_ROUTE_TYPE = 0x59;

// Both ends count, so 0x59 is a route message and 0x5A is not. Every type code between the ends is
// treated as one too, so a new type placed in that range would stop being forwarded to DOVs and
// CIPs.
bool isRouteMessage(std::uint32_t type) {
    return type >= RouteRequest::TYPE && type <= LAST_ROUTE_TYPE;
}

// Only a unit directly connected to this one is reached from here; a message for a more distant
// unit is dropped, not passed along.
bool toKel(const ReceivedPacket& packet, const UID& destination, const UID& source) {
    if (destination == UnitIdentity::systemUid()) return true;
    DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel::packet for Kel but not me" << destination;
    const DynamicDB& db = DynamicDB::instance();
    // Tested before the connection, so a message from the MSA is dropped even when the unit it
    // names is connected here.
    if (source.getType() == UID::MSA) {
        DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel::packet from MSA so dumping "
                                       << " MSA can send it on the ethernet" << destination;
    } else if (db.isConnectedKel(destination) != 0) {
        packet.forwardTo(db.getPortOfDevice(destination));
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::packet for connected Kel so forwarding " << destination;
    } else {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " PFKel::Dumping packet Kel not connected" << destination;
    }
    return false;
}

bool toDov(const ReceivedPacket& packet, const UID& destination, const UID& source) {
    const DynamicDB& db = DynamicDB::instance();
    // Must come before the connection test: a route message is handled here even when its DOV is
    // connected, and would otherwise go straight to the device.
    if (isRouteMessage(packet.type())) {
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Route packet so not forwarding yet to " << destination;
        return true;
    }
    // A direct connection wins over the sender's type, so a message from the MSA does reach a DOV
    // connected here. It is dropped only when it would have to travel through another unit.
    if (db.isConnectedDov(destination) != 0) {
        const int port = db.getPortOfDevice(destination);
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Forwarding to connected Dov on port " << Hex{port};
        packet.forwardTo(port);
    } else if (source.getType() == UID::MSA) {
        DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel:: Dumping packet from MSA to DOV " << destination
                                       << " MSA can send to connected KEL";
    } else if (db.getKelPorts().empty()) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " PFKel::Dov " << destination << " not connected and no other Kel's so dumping";
    } else {
        // Towards the user stations: the units upstream.
        for (int port : db.getKelPorts()) {
            // Leaving out the arrival port keeps the message from going back to the unit that sent
            // it. Every other unit port on the DOV side gets a copy, as nothing here tells which
            // of them leads to the DOV.
            if (port != packet.port && db.isDovSidePort(port) != 0) packet.forwardTo(port);
        }
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Dov " << destination << " not connected so forwarding to upstream Kel's";
    }
    return false;
}

bool toCip(const ReceivedPacket& packet, const UID& destination, const UID& source) {
    const DynamicDB& db = DynamicDB::instance();
    if (isRouteMessage(packet.type())) {
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Cip route packet so not forwarding to cip" << destination;
        return true;
    }
    if (db.isConnectedCip(destination) != 0) {
        const int port = db.getPortOfDevice(destination);
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Forwarding to connected Cip on port " << Hex{port};
        packet.forwardTo(port);
    } else if (source.getType() == UID::MSA) {
        DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel:: Dumping packet from MSA to CIP " << destination
                                       << " MSA can send to connected KEL";
    } else if (db.getKelPorts().empty()) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " PFKel::Cip " << destination << " not connected and no other Kel's so dumping";
    } else {
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::Cip " << destination << " not connected so forwarded to all Kel's";
        // Only the first unit downstream that reaches the CIP.
        for (int port : db.getKelPorts()) {
            // The route is looked up last, only for ports that pass the two tests before it. With
            // unit ports 2, 3 and 4, a message from port 2, and 3 and 4 both on the CIP side, port
            // 3 is passed over if it has no route and port 4 gets the message. If no port
            // qualifies, nothing is sent.
            if (port != packet.port && db.isCipSidePort(port) != 0 &&
                RouteHandler::instance().isRoutePossible(port, destination) != 0) {
                packet.forwardTo(port);
                // Without this, a CIP reachable through two units would be sent the message twice.
                break;
            }
        }
    }
    return false;
}

bool toMsa(const ReceivedPacket& packet, const UID& destination) {
    if (packet.cameFromNetwork()) {
        DebugLog(Debug::DEZEDU_LEVEL2)
            << " PFKel::packet from KEL to MSA so dumping " << destination;
        return false;
    }
    DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel::Forwarding to Msa";
    // These two status types go out by TCP; every other type for the MSA goes by UDP.
    const bool overTcp =
        packet.type() == SystemInfo::TYPE || packet.type() == SystemUserStatus::TYPE;
    packet.forwardTo(overTcp ? Port::TCP_NUMBER : Port::UDP_NUMBER);
    return false;
}

// The arrival port is left out, so a DOV does not get its own message back. This unit does not
// process the message itself.
bool toEveryDov(const ReceivedPacket& packet) {
    for (int port : DynamicDB::instance().getDovPorts()) {
        if (port != packet.port) packet.forwardTo(port);
    }
    return false;
}

bool toThisUnit(const ReceivedPacket& packet, const UID& source) {
    // Both the source type and the arrival port must point to a DOV: a DOV's message that comes in
    // on another port is handled here but not copied.
    if (source.getType() == UID::DOV && DynamicDB::instance().isDovSidePort(packet.port) != 0) {
        packet.forwardTo(Port::UDP_NUMBER);
    }
    return true;
}

}  // namespace

bool routeByDestination(const ReceivedPacket& packet, const UID& destination, const UID& source) {
    switch (destination.getType()) {
        case UID::KEL:
            return toKel(packet, destination, source);
        case UID::DOV:
            return toDov(packet, destination, source);
        case UID::CIP:
            return toCip(packet, destination, source);
        case UID::MSA:
            return toMsa(packet, destination);
        case UID::EVERY_DOV:
            return toEveryDov(packet);
        case UID::THIS_UNIT:
            return toThisUnit(packet, source);
        case UID::BROADCAST:
            DebugLog(Debug::CRITICAL_ERRORS)
                << " PFKel::Broadcast " << destination << " Not done yet so dumping packet";
            return false;
        default:
            DebugLog(Debug::CRITICAL_ERRORS) << " PFKel::Device " << destination
                                             << " does not exist so dumping packet of type 0x["
                                             << std::uppercase << std::hex << packet.type() << "]";
            return false;
    }
}
