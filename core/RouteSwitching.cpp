#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "core/RouteLog.h"
#include "core/SwitchHandler.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

void addProcessingLine(DebugLog& log, int port, const UID& dov, const UID& cip,
                       const Route& route) {
    log << "RouteHandler::routeAdd - processing with: incoming Port 0x" << Hex{port} << " from Dov "
        << dov << " for cip " << cip << "\n\t\t\t Using" << route;
}

void addRemovalLine(DebugLog& log, int port, const UID& dov, const UID& cip) {
    log << "RouteHandler::routeRemove - for port Ox" << Hex{port} << "  cip uid: " << cip
        << "  dov uid: " << dov;
}

// Sets both links of a route to the video mode's state.
void setMode(Link& link, int video) {
    switch (video) {
        case RouteHandler::PRIVATE:
            link.setPrivate();
            break;
        case RouteHandler::BIOS:
            link.setBios();
            break;
        case RouteHandler::NONE:
        case RouteHandler::SHARED:
            link.setUsed();
            break;
        default:
            break;
    }
}

// Tells the unit a RouteAdd came from that the route is not there, so that
// the units towards the DOV take their part down; a unit that is gone is not told.
void sendRemovalBack(int port, const UID& dov, const UID& cip) {
    const std::pair<int, UID> back = DynamicDB::instance().getRemoteUidFromLink(port);
    if (back.first != 0) DezeduHandlerKel::instance().sendRouteRemove(port, back.second, dov, cip);
}

}  // namespace

// One RouteAdd at this unit: what it names, and what the unit found for it.
struct RouteHandler::Addition {
    Addition(int arrivalPort, const UID& cipUid, const UID& dovUid, const Route& asReceived,
             int keymseMode, int videoMode)
        : port(arrivalPort),
          cip(cipUid),
          dov(dovUid),
          received(asReceived),
          route(asReceived),
          keymse(keymseMode),
          video(videoMode) {}

    int port;
    UID cip;
    UID dov;
    // As received, and with this unit's pair taken out.
    Route received;
    Route route;
    int keymse;
    int video;
    int input = 0;
    int output = 0;
    bool cipHere = false;
    Link* inLink = nullptr;
    Link* outLink = nullptr;
    // The output the input is switched to now, its CIP, and whether the
    // station holds its pod on the input.
    int current = 0;
    UID oldCip;
    bool holdsPod = false;
};

void RouteHandler::routeAdd(int port, const UID& cip, const UID& dov, Route route, int keymse,
                            int video) {
    Addition add(port, cip, dov, route, keymse, video);
    {
        RouteLog log;
        addProcessingLine(log, port, dov, cip, route);
    }
    RouteLog() << "RouteHandler::routeAdd - Clearing Locked port 0x" << Hex{pending_.lockedPort()};
    pending_.end();

    if (!takeOwnPair(add) || !findLinks(add)) return;
    findCurrentSwitch(add);
    // A station already counted on a switch that stands is not counted again.
    bool counted = false;
    if (add.current == add.output) {
        counted = keepSwitch(add);
    } else {
        takeDownOldSwitch(add);
        if (!switchAnew(add)) return;
    }
    if (!counted) countUser(add);
    recordMode(add);
    passOn(add);
    RouteLog() << "RouteHandler::routeAdd - inLink  now " << *add.inLink
               << "\nRouteHandler::routeAdd - outLink now " << *add.outLink
               << "\nRouteHandler::routeAdd - Switch was successful";
}

bool RouteHandler::takeOwnPair(Addition& add) {
    for (int i = 6; i >= 2 && add.input == 0; i -= 2) {
        if (add.route.getHop(i) == 0) continue;
        add.input = static_cast<int>(add.route.getHop(i));
        add.output = static_cast<int>(add.route.getHop(i - 1));
        add.route.setHop(i, 0);
        add.route.setHop(i - 1, 0);
    }
    if (add.input == 0) {
        RouteLog() << "RouteHandler::routeAdd - No next route found.";
        return false;
    }
    // A route is added at every unit on the input it arrives on; any other
    // pair would switch a path that this message did not come along.
    if (add.input != add.port) {
        RouteLog() << "RouteHandler::routeAdd - incoming Port 0x" << Hex{add.input}
                   << " != inport 0x" << Hex{add.port};
        return false;
    }
    DynamicDB& db = DynamicDB::instance();
    if (db.isDovSidePort(add.input) == 0 || db.isCipSidePort(add.output) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "RouteHandler::routeAdd - pair 0x" << Hex{add.output}
                                         << " 0x" << Hex{add.input} << " is not on this unit";
        return false;
    }
    return true;
}

bool RouteHandler::findLinks(Addition& add) {
    DynamicDB& db = DynamicDB::instance();
    add.cipHere = db.isConnectedCip(add.cip) != 0;
    if (!add.cipHere && db.isConnectedDov(add.dov) == 0) {
        RouteLog() << "RouteHandler::routeAdd - this kel is not "
                   << "connected to the dov or the cip.";
    }
    // Both links are needed to record the route's users; without them the
    // unit changes nothing, so that no switch is left without its users.
    add.inLink = db.getLink(add.input);
    add.outLink = db.getLink(add.output);
    if (add.inLink == nullptr || add.outLink == nullptr) {
        RouteLog() << "RouteHandler::routeAdd - link not found ";
        sendRemovalBack(add.port, add.dov, add.cip);
        return false;
    }
    return true;
}

void RouteHandler::findCurrentSwitch(Addition& add) {
    DynamicDB& db = DynamicDB::instance();
    add.current = db.getSwitchedOutPort(add.input);
    add.oldCip = db.getCipUidFromLink(add.current).second;
    const UID holder = pods_.getPodOwner(add.current, add.oldCip);
    const int podPort = pods_.getPodPort(add.current);
    RouteLog() << "RouteHandler::routeAdd - currently pod belongs to Dov " << holder
               << " on Port 0x" << Hex{podPort};
    add.holdsPod = podPort == add.input && holder == add.dov;
}

bool RouteHandler::keepSwitch(const Addition& add) {
    const bool dovUsing = DynamicDB::instance().isDovUsingLink(add.dov, add.current) != 0;
    RouteLog() << "RouteHandler::routeAdd - Switch was already made";
    if (!add.holdsPod) return dovUsing;
    if (add.keymse == NONE || (add.keymse == SHARED && !add.cipHere)) {
        if (SwitchHandler::instance().changePodStatus(add.input, false) == 0 &&
            add.keymse == SHARED) {
            RouteLog log;
            log << "RouteHandler::routeAdd - Could not change Pod\n";
            addProcessingLine(log, add.port, add.dov, add.cip, add.received);
        }
        pods_.clearSavedPodData(add.current);
    } else if (add.keymse == SHARED || add.keymse == PRIVATE || add.keymse == BIOS) {
        RouteLog() << "RouteHandler::routeAdd - keeping Pod ";
        grantPod(add);
    }
    return dovUsing;
}

void RouteHandler::takeDownOldSwitch(const Addition& add) {
    if (add.current == 0) {
        RouteLog() << "RouteHandler::routeAdd - No switch to remove";
        return;
    }
    DynamicDB& db = DynamicDB::instance();
    const std::pair<int, UID> old = db.getRemoteUidFromLink(add.current);
    if (old.first != 0 && old.second.isKel()) {
        DezeduHandlerKel::instance().sendRouteRemove(add.current, old.second, add.dov, add.oldCip);
    } else {
        RouteLog() << "RouteHandler::routeAdd - No need to tell other devices";
    }
    if (add.holdsPod) {
        pods_.clearSavedPodData(add.current);
        RouteLog() << "RouteHandler::routeAdd - clearing Pod info inport";
    }
    db.decrementLinkCount(add.input);
    db.decrementLinkCount(add.current);
    db.removeDovUsingLink(add.dov, add.input);
    db.removeSwitchedRoute(add.input);
}

bool RouteHandler::switchAnew(const Addition& add) {
    DynamicDB& db = DynamicDB::instance();
    const int keymse = add.keymse;
    const bool withPod = keymse == PRIVATE || keymse == BIOS ||
                         (keymse == SHARED && db.outPortSwitched(add.output) == 0 && add.cipHere);
    const bool known = keymse >= NONE && keymse <= BIOS;
    if (known &&
        SwitchHandler::instance().swapSwitch(add.input, add.current, add.output, withPod) == 0) {
        sendRemovalBack(add.port, add.dov, add.cip);
        DebugLog(Debug::CRITICAL_ERRORS)
            << "RouteHandler::routeAdd - failed to add Switch so sending "
            << "RouteRemove back on 0x" << Hex{add.port};
        return false;
    }
    db.addSwitchedRoute(add.input, add.output);
    if (withPod) grantPod(add);
    return true;
}

void RouteHandler::grantPod(const Addition& add) {
    pods_.recordPodUser(add.output, add.input, add.dov, add.cip);
    DezeduHandlerKel::instance().sendRoutePodGranted(add.input, add.cip, add.dov, 1);
}

void RouteHandler::countUser(const Addition& add) {
    add.inLink->addUser();
    add.outLink->addUser();
    DynamicDB::instance().addDovUsingLink(add.dov, add.input, add.outLink);
}

void RouteHandler::recordMode(const Addition& add) {
    setMode(*add.inLink, add.video);
    setMode(*add.outLink, add.video);
    add.inLink->setCipUid(add.cip);
    add.outLink->setCipUid(add.cip);
}

void RouteHandler::passOn(const Addition& add) {
    if (add.cipHere) return;
    if (add.video != NONE) pods_.savePodRequest(add.port, add.dov);
    DezeduHandlerKel::instance().sendRouteAdd(add.output, add.cip, add.dov, add.route, add.keymse,
                                              add.video);
}

void RouteHandler::routeRemove(int port, const UID& dov, const UID& cip) {
    {
        RouteLog log;
        addRemovalLine(log, port, dov, cip);
    }
    if (DynamicDB::instance().isDovSidePort(port) != 0) {
        removeFromInput(port, dov, cip);
    } else {
        removeThroughOutput(port, cip);
    }
}

void RouteHandler::removeFromInput(int input, const UID& dov, const UID& cip) {
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler& matrix = SwitchHandler::instance();
    if (db.inPortSwitched(input) == 0) {
        RouteLog() << "RouteHandler::routeRemove - request to remove "
                   << "a nonexistent switched route";
        return;
    }
    const int output = db.getSwitchedOutPort(input);
    // The counts are the DOVs' own: only a DOV that was recorded lowers them.
    if (db.removeDovUsingLink(dov, input) == 0) {
        RouteLog() << "RouteHandler::routeRemove - could not find Dov using link 0x" << Hex{input};
        return;
    }
    if (db.decrementLinkCount(input) == 0 || db.decrementLinkCount(output) == 0) return;
    if (getPodPort(output) == input && getPodOwner(output, cip) == dov) {
        clearSavedPodData(output);
        if (matrix.changePodStatus(input, false) != 0) {
            RouteLog() << "RouteHandler::routeRemove - clearing Pod info inport";
        } else {
            RouteLog log;
            log << "RouteHandler::routeRemove - Could not remove Pod\n";
            addRemovalLine(log, input, dov, cip);
        }
    }
    if (db.linkUnused(input) != 0 && matrix.removeSwitch(input) == 0) return;
    if (db.isConnectedCip(cip) == 0) {
        const std::pair<int, UID> next = db.getRemoteUidFromLink(output);
        if (next.first != 0)
            DezeduHandlerKel::instance().sendRouteRemove(output, next.second, dov, cip);
    }
    RouteLog() << "RouteHandler::routeRemove - Switch removal was successful";
}

void RouteHandler::removeThroughOutput(int output, const UID& cip) {
    DynamicDB& db = DynamicDB::instance();
    if (db.outPortSwitched(output) == 0) {
        RouteLog() << "RouteHandler::routeRemove - request to "
                   << "remove a nonexistent switched route";
        return;
    }
    clearSavedPodData(output);
    RouteLog() << "RouteHandler::routeRemove - clearing Pod info outport";
    for (int input : db.getSwitchedInPorts(output)) {
        // Every DOV that came in through the input was counted on both links.
        const int removed = db.removeAllDovsUsingLink(input);
        if (removed == 0) {
            RouteLog() << "RouteHandler::routeRemove - could not find Dov using link iter:"
                       << Hex{output};
            return;
        }
        for (int i = 0; i < removed; ++i) {
            if (db.decrementLinkCount(output) == 0 || db.decrementLinkCount(input) == 0) return;
        }
        if (SwitchHandler::instance().removeSwitch(input) == 0) return;
        const std::pair<int, UID> user = db.getRemoteUidFromLink(input);
        if (user.first == 0) {
            RouteLog() << "RouteHandler::routeRemove - unable to get dov uid from link";
            return;
        }
        DezeduHandlerKel::instance().sendRouteRemove(input, user.second, user.second, cip);
        RouteLog() << "RouteHandler::routeRemove - Switch removal was successful";
    }
}
