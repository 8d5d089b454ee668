#include "core/DynamicDB.h"
#include "core/HexPort.h"
#include "core/RouteHandler.h"
#include "core/RouteLog.h"
#include "core/SwitchHandler.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"

namespace {

void addProcessingLine(DebugLog& log, int port, const UID& dov, const UID& cip,
                       const Route& route) {
    log << "RouteHandler::routeAdd - processing with: incoming Port 0x" << HexPort{port}
        << " from Dov " << dov << " for cip " << cip << "\n\t\t\t Using" << route;
}

void addRemovalLine(DebugLog& log, int port, const UID& dov, const UID& cip) {
    log << "RouteHandler::routeRemove - for port Ox" << HexPort{port} << "  cip uid: " << cip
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

void RouteHandler::routeAdd(int port, const UID& cip, const UID& dov, Route route, int keymse,
                            int video) {
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler& matrix = SwitchHandler::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    const Route received = route;
    {
        RouteLog log;
        addProcessingLine(log, port, dov, cip, received);
    }
    RouteLog() << "RouteHandler::routeAdd - Clearing Locked port 0x"
               << HexPort{pending_.lockedPort()};
    pending_.end();

    int input = 0;
    int output = 0;
    for (int i = 6; i >= 2 && input == 0; i -= 2) {
        if (route.getHop(i) == 0) continue;
        input = static_cast<int>(route.getHop(i));
        output = static_cast<int>(route.getHop(i - 1));
        route.setHop(i, 0);
        route.setHop(i - 1, 0);
    }
    if (input == 0) {
        RouteLog() << "RouteHandler::routeAdd - No next route found.";
        return;
    }
    // A route is added at every unit on the input it arrives on; any other
    // pair would switch a path that this message did not come along.
    if (input != port) {
        RouteLog() << "RouteHandler::routeAdd - incoming Port 0x" << HexPort{input}
                   << " != inport 0x" << HexPort{port};
        return;
    }
    if (db.isDovSidePort(input) == 0 || db.isCipSidePort(output) == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "RouteHandler::routeAdd - pair 0x" << HexPort{output}
                                         << " 0x" << HexPort{input} << " is not on this unit";
        return;
    }
    const bool cipHere = db.isConnectedCip(cip) != 0;
    if (!cipHere && db.isConnectedDov(dov) == 0) {
        RouteLog() << "RouteHandler::routeAdd - this kel is not "
                   << "connected to the dov or the cip.";
    }
    // Both links are needed to record the route's users; without them the
    // unit changes nothing, so that no switch is left without its users.
    Link* inLink = db.getLink(input);
    Link* outLink = db.getLink(output);
    if (inLink == nullptr || outLink == nullptr) {
        RouteLog() << "RouteHandler::routeAdd - link not found ";
        sendRemovalBack(port, dov, cip);
        return;
    }

    const int current = db.getSwitchedOutPort(input);
    const UID oldCip = db.getCipUidFromLink(current).second;
    const UID holder = getPodOwner(current, oldCip);
    const int podPort = getPodPort(current);
    RouteLog() << "RouteHandler::routeAdd - currently pod belongs to Dov " << holder
               << " on Port 0x" << HexPort{podPort};
    const bool holdsPod = podPort == input && holder == dov;
    const bool alreadyMade = current == output;
    bool dovUsing = false;

    if (alreadyMade) {
        dovUsing = db.isDovUsingLink(dov, current) != 0;
        RouteLog() << "RouteHandler::routeAdd - Switch was already made";
        if (holdsPod) {
            if (keymse == NONE || (keymse == SHARED && !cipHere)) {
                if (matrix.changePodStatus(input, false) == 0 && keymse == SHARED) {
                    RouteLog log;
                    log << "RouteHandler::routeAdd - Could not change Pod\n";
                    addProcessingLine(log, port, dov, cip, received);
                }
                clearSavedPodData(current);
            } else if (keymse == SHARED || keymse == PRIVATE || keymse == BIOS) {
                RouteLog() << "RouteHandler::routeAdd - keeping Pod ";
                recordPodUser(output, input, dov, cip);
                sender.sendRoutePodGranted(input, cip, dov, 1);
            }
        }
    } else {
        if (current != 0) {
            const std::pair<int, UID> old = db.getRemoteUidFromLink(current);
            if (old.first != 0 && old.second.isKel()) {
                sender.sendRouteRemove(current, old.second, dov, oldCip);
            } else {
                RouteLog() << "RouteHandler::routeAdd - No need to tell other devices";
            }
            if (holdsPod) {
                clearSavedPodData(current);
                RouteLog() << "RouteHandler::routeAdd - clearing Pod info inport";
            }
            db.decrementLinkCount(input);
            db.decrementLinkCount(current);
            db.removeDovUsingLink(dov, input);
            db.removeSwitchedRoute(input);
        } else {
            RouteLog() << "RouteHandler::routeAdd - No switch to remove";
        }

        const bool withPod = keymse == PRIVATE || keymse == BIOS ||
                             (keymse == SHARED && db.outPortSwitched(output) == 0 && cipHere);
        const bool known = keymse >= NONE && keymse <= BIOS;
        if (known && matrix.swapSwitch(input, current, output, withPod) == 0) {
            sendRemovalBack(port, dov, cip);
            DebugLog(Debug::CRITICAL_ERRORS)
                << "RouteHandler::routeAdd - failed to add Switch so sending "
                << "RouteRemove back on 0x" << HexPort{port};
            return;
        }
        db.addSwitchedRoute(input, output);
        if (withPod) {
            recordPodUser(output, input, dov, cip);
            sender.sendRoutePodGranted(input, cip, dov, 1);
        }
    }

    if (!alreadyMade || !dovUsing) {
        inLink->addUser();
        outLink->addUser();
        db.addDovUsingLink(dov, input, outLink);
    }
    setMode(*inLink, video);
    setMode(*outLink, video);
    inLink->setCipUid(cip);
    outLink->setCipUid(cip);
    if (!cipHere) {
        if (video != NONE) savePodRequest(port, dov);
        sender.sendRouteAdd(output, cip, dov, route, keymse, video);
    }
    RouteLog() << "RouteHandler::routeAdd - inLink  now " << *inLink
               << "\nRouteHandler::routeAdd - outLink now " << *outLink
               << "\nRouteHandler::routeAdd - Switch was successful";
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
        RouteLog() << "RouteHandler::routeRemove - could not find Dov using link 0x"
                   << HexPort{input};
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
                       << HexPort{output};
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
