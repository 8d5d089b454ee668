#include "core/RouteHandler.h"

#include <algorithm>
#include <deque>

#include "core/DynamicDB.h"
#include "core/RouteLog.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

const char* yesNo(bool answer) {
    return answer ? "Yes" : "No";
}

// The decision on a request for a CIP cabled to this unit, by the state of
// its link: 0 grants, otherwise the reason, with its line written.
int directDecision(const Link& link, bool dovUsing, bool onlyUser, int video) {
    switch (link.getState()) {
        case Link::USED:
            if (onlyUser) return 0;
            if (video == RouteHandler::PRIVATE) {
                RouteLog() << "RouteHandler::routeRequest - Refused need private"
                           << " but Link in use";
                return RouteHandler::PRIVATE_REFUSED;
            }
            if (video == RouteHandler::BIOS) {
                RouteLog() << "RouteHandler::routeRequest - Refused need bios but in use";
                return RouteHandler::BIOS_REFUSED;
            }
            return 0;
        case Link::PRIV:
        case Link::BIOS:
            if (dovUsing) return 0;
            RouteLog() << "RouteHandler::routeRequest - Refused I alone need link"
                       << " but Link in use by someone else";
            return RouteHandler::SHARED_REFUSED;
        case Link::ERROR:
            RouteLog() << "RouteHandler::routeRequest - Refusing Link error";
            return RouteHandler::PATH_NOT_AVAILABLE;
        default:
            return 0;
    }
}

UID remoteUid(int port) {
    return DynamicDB::instance().getRemoteUidFromLink(port).second;
}

}  // namespace

RouteHandler& RouteHandler::instance() {
    static RouteHandler handler;
    return handler;
}

void RouteHandler::refuse(int port, const UID& dov, const UID& cip, int video, int reason) {
    DezeduHandlerKel::instance().sendRouteRefuse(port, dov, video, reason, dov, cip);
}

void RouteHandler::refusePending(int reason) {
    refuse(pending_.requestingPort(), pending_.dov(), pending_.cip(), pending_.video(), reason);
    pending_.end();
}

void RouteHandler::routeRequest(int port, const UID& cip, const UID& dov, int keymse, int video) {
    if (pending_.isPending() && port == pending_.requestingPort() &&
        DynamicDB::instance().isDovSidePort(port) != 0) {
        // The device there asks again only once the pending request has
        // ended for it: a unit passes on one request at a time and its end
        // was lost on the way, or a station gave up waiting or restarted.
        RouteLog() << "RouteHandler::routeRequest - new request from requesting port 0x"
                   << Hex{port} << ", the pending one for DOV " << pending_.dov()
                   << " has ended there";
        routeUnlock(port);
    }
    if (pending_.isPending()) {
        RouteLog() << " RouteHandler::routeRequest - already processing route request "
                   << " for DOV " << pending_.dov();
        if (dov == pending_.dov()) {
            DebugLog(Debug::CRITICAL_ERRORS) << " RouteHandler::routeRequest - already processing "
                                             << "for same dov!" << dov;
        }
        refuse(port, dov, cip, video, KEL_BUSY);
        return;
    }
    if (DynamicDB::instance().isConnectedCip(cip) != 0) {
        grantDirectly(port, cip, dov, keymse, video);
    } else {
        passDownstream(port, cip, dov, keymse, video);
    }
}

bool RouteHandler::refuseUnknownRequester(int port, const UID& cip, const UID& dov, int video) {
    if (DynamicDB::instance().getLink(port) != nullptr) return false;
    RouteLog() << "RouteHandler::routeRequest - no requesting link pointer";
    refuse(port, dov, cip, video, KEL_BUSY);
    DebugLog(Debug::CRITICAL_ERRORS) << " Sending another ping to Route Requesting Device ";
    DezeduHandlerKel::instance().sendDevicePing(port);
    return true;
}

void RouteHandler::passDownstream(int port, const UID& cip, const UID& dov, int keymse, int video) {
    RouteLog() << "RouteHandler::routeRequest - cip " << cip << " is not directly connected ";
    // The unit above can hold a cable that this unit lost: plugged again
    // before it saw the gap, it never pings again. The route information
    // would find no way back over it, and the request would end unanswered;
    // refused instead, the ping has the unit above answer and be learnt again.
    // A request from the network has no Link and is passed on.
    if (DynamicDB::instance().isDovSidePort(port) != 0 &&
        refuseUnknownRequester(port, cip, dov, video)) {
        return;
    }
    std::deque<int> candidates;
    for (const Link* link : DynamicDB::instance().getDownstreamKelLinks())
        candidates.push_back(link->getPort());
    if (candidates.empty()) {
        RouteLog() << "RouteHandler::routeRequest - no downstream kel's";
        refuse(port, dov, cip, video, PATH_NOT_AVAILABLE);
        return;
    }
    RouteLog() << "RouteHandler::routeRequest - checking " << std::dec << candidates.size()
               << " links downstream";
    pending_.startAsking(port, keymse, video, std::move(candidates));
    int reason = PATH_NOT_AVAILABLE;
    const int granted = pending_.firstAccepted([&](int candidate) {
        if (isRoutePossible(candidate, cip) == 0) return false;
        const std::pair<int, int> answer = forwardOrRefuse(cip, dov, video, candidate);
        reason = answer.second;
        return answer.first != 0;
    });
    if (granted == 0) {
        refuse(port, dov, cip, video, reason);
        return;
    }
    RouteLog() << "RouteHandler::routeRequest - sending on, locking port 0x" << Hex{granted};
    pending_.lock(granted, dov, cip);
    DezeduHandlerKel::instance().sendRouteRequest(granted, cip, dov, keymse, video);
}

void RouteHandler::grantDirectly(int port, const UID& cip, const UID& dov, int keymse, int video) {
    DynamicDB& db = DynamicDB::instance();
    RouteLog() << "RouteHandler::routeRequest - cip is directly connected";
    const Link* cipLink = db.getConnectedCip(cip);
    const int cipPort = cipLink != nullptr ? cipLink->getPort() : 0;
    if (cipPort == 0) {
        RouteLog() << "RouteHandler::routeRequest - invalid cip pointer";
        refuse(port, dov, cip, video, KEL_BUSY);
        return;
    }
    RouteLog() << "RouteHandler::routeRequest - requesting device on port 0x" << Hex{port}
               << " Cip on 0x" << Hex{cipPort};
    const bool dovUsing = db.isDovUsingLink(dov, cipPort) != 0;
    const bool onlyUser = dovUsing && cipLink->getCount() == 1;
    RouteLog() << "RouteHandler::routeRequest - cip link status is " << *cipLink;
    RouteLog() << "Is Dov using Link already: " << yesNo(dovUsing)
               << " Is Dov the only user of the Link: " << yesNo(onlyUser);
    const int reason = directDecision(*cipLink, dovUsing, onlyUser, video);
    if (reason != 0) {
        refuse(port, dov, cip, video, reason);
        return;
    }
    if (refuseUnknownRequester(port, cip, dov, video)) return;
    const Link* requester = db.getLink(port);
    const Route route(static_cast<std::uint32_t>(cipLink->getRemotePort()),
                      static_cast<std::uint32_t>(cipPort), static_cast<std::uint32_t>(port),
                      static_cast<std::uint32_t>(requester->getRemotePort()));
    RouteLog() << "RouteHandler::routeRequest - access being granted";
    pending_.grant(port, dov, cip);
    DezeduHandlerKel::instance().sendRouteInfo(port, dov, cip, route, keymse, video);
}

std::pair<int, int> RouteHandler::forwardOrRefuse(const UID& cip, const UID& dov, int video,
                                                  int port) {
    DynamicDB& db = DynamicDB::instance();
    const Link* link = db.getLink(port);
    if (link == nullptr) return {0, UNSUPPORTED_MODE};
    RouteLog() << "RouteHandler::forwardOrRefuse - check link " << *link;
    if (link->isUnused()) {
        RouteLog() << "RouteHandler::forwardOrRefuse - CipSide Link is not used ";
        return {1, UNSUPPORTED_MODE};
    }
    const bool dovUsing = db.isDovUsingLink(dov, port) != 0;
    const bool onlyUser = dovUsing && link->getCount() == 1;
    RouteLog() << "RouteHandler::forwardOrRefuse - CipSide Link is used already\n"
               << "Is Dov using Link already :" << yesNo(dovUsing)
               << "\nIs Dov the only user of the Link :" << yesNo(onlyUser);
    if (video == NONE || video == SHARED) {
        if (link->getCipUid() == cip) {
            if (link->getState() != Link::PRIV && link->getState() != Link::BIOS) {
                RouteLog() << "RouteHandler::forwardOrRefuse - Link to same cip "
                           << "and it's not in private/bios ";
                return {1, UNSUPPORTED_MODE};
            }
            if (dovUsing) {
                RouteLog() << "RouteHandler::forwardOrRefuse - granted using it";
                return {1, UNSUPPORTED_MODE};
            }
            RouteLog() << "RouteHandler::forwardOrRefuse - not granted not using it";
            return {0, PATH_IS_BUSY};
        }
        if (!dovUsing) {
            RouteLog() << "RouteHandler::forwardOrRefuse - not granted not using link";
            return {0, PATH_IS_BUSY};
        }
        if (link->getCount() < 2) {
            RouteLog() << "RouteHandler::forwardOrRefuse - granted count <= 1";
            return {1, UNSUPPORTED_MODE};
        }
        RouteLog() << "RouteHandler::forwardOrRefuse - not granted count > 1";
        return {0, PATH_IS_BUSY};
    }
    if (onlyUser) return {1, UNSUPPORTED_MODE};
    if (video == BIOS) {
        RouteLog() << "RouteHandler::forwardOrRefuse - I need "
                   << "bios but don't own the link ";
        return {0, BIOS_REFUSED};
    }
    RouteLog() << "RouteHandler::forwardOrRefuse - I need "
               << "private but don't own the link ";
    return {0, PRIVATE_REFUSED};
}

int RouteHandler::isRoutePossible(int port, const UID& cip) {
    const UID kel = remoteUid(port);
    const std::vector<DynamicDB::RemoteCip> cips = DynamicDB::instance().getRemoteCipsOfKel(kel);
    RouteLog() << "RouteHandler::isRoutePossible - available through Kel " << kel << " are "
               << std::dec << cips.size() << " cips";
    return std::any_of(cips.begin(), cips.end(),
                       [&cip](const DynamicDB::RemoteCip& remote) { return remote.first == cip; })
               ? 1
               : 0;
}

void RouteHandler::routeRefuse(int port, const UID& dov, const UID& cip, int mode, int reason) {
    RouteLog() << "RouteHandler::routeRefuse - from Port 0x" << Hex{port} << "\n For Dov " << dov
               << " and Cip " << cip;
    if (!pending_.isRefusal(port, dov, cip, mode)) {
        RouteLog() << "RouteHandler::routeRefuse - not for the request locked on port 0x"
                   << Hex{port} << ", ignored";
        return;
    }
    RouteLog() << "RouteHandler::routeRefuse  -  Clearing Locked port 0x"
               << Hex{pending_.lockedPort()};
    pending_.refused(reason);
    if (reason == PRIVATE_REFUSED || reason == SHARED_REFUSED || reason == BIOS_REFUSED) {
        refuse(pending_.requestingPort(), dov, cip, mode, reason);
        pending_.end();
        return;
    }
    // The unit that refused is not asked again over its other cables.
    const UID refusedBy = remoteUid(pending_.askedLast());
    const int next = pending_.nextAccepted([&](int candidate) {
        return remoteUid(candidate) != refusedBy &&
               forwardOrRefuse(cip, dov, mode, candidate).first != 0;
    });
    if (next != 0) {
        pending_.relock(next);
        DezeduHandlerKel::instance().sendRouteRequest(next, cip, dov, pending_.keymse(),
                                                      pending_.video());
        return;
    }
    refuse(pending_.requestingPort(), dov, cip, mode, pending_.reasonToGive());
    pending_.end();
}

void RouteHandler::unlockTowardsCip(int port) {
    const std::pair<int, UID> next = DynamicDB::instance().getRemoteUidFromLink(port);
    if (next.first != 0) DezeduHandlerKel::instance().sendRouteUnlock(port, next.second);
}

void RouteHandler::routeInfo(int port, const UID& dov, const UID& cip, Route route, int keymse,
                             int video) {
    if (!pending_.isRouteInfo(port, dov, cip, keymse, video)) {
        if (pending_.isLockedPort(port)) {
            // A newer request went this way since the one this answers: at
            // the unit there it came from the same port and ended the old
            // one, so an unlock now would end the newer one instead.
            RouteLog() << "RouteHandler::routeInfo - not for the request locked on port 0x"
                       << Hex{port} << ", dropped";
            return;
        }
        // The units towards the CIP hold the request this answers; nobody
        // here waits for it, so they are told to let it go.
        RouteLog() << "RouteHandler::routeInfo - no request locked on port 0x" << Hex{port}
                   << ", unlocking";
        unlockTowardsCip(port);
        return;
    }
    DynamicDB& db = DynamicDB::instance();
    const int requestingPort = pending_.requestingPort();
    const Link* towardsDov =
        db.isConnectedDov(dov) != 0 ? db.getConnectedDov(dov) : db.getLink(requestingPort);
    if (towardsDov == nullptr) {
        DebugLog(Debug::CRITICAL_ERRORS) << "RouteHandler::routeInfo - no link pointer ";
        // A cable whose unit is gone carries no answer back: the request
        // ends here and towards the CIP. A network port keeps it until the
        // network unlocks it.
        if (db.isDovSidePort(requestingPort) != 0) {
            unlockTowardsCip(port);
            pending_.end();
        }
        return;
    }
    const int p = towardsDov->getPort();
    if (route.addHop(static_cast<std::uint32_t>(p),
                     static_cast<std::uint32_t>(towardsDov->getRemotePort()))) {
        RouteLog() << "RouteHandler::routeInfo - sending routeInfo, locking port 0x" << Hex{port};
        pending_.relock(port);
        DezeduHandlerKel::instance().sendRouteInfo(p, dov, cip, route, keymse, video);
        return;
    }
    RouteLog() << "RouteHandler::routeInfo - route already filled";
    refuse(p, dov, cip, video, PATH_IS_BUSY);
    DezeduHandlerKel::instance().sendRouteUnlock(port, dov);
    pending_.end();
}

void RouteHandler::routeUnlock(int port) {
    const int lockedPort = pending_.lockedPort();
    RouteLog() << "RouteHandler::routeUnlock - Rx on port: 0x" << Hex{port}
               << " DovSide requesting port 0x" << Hex{pending_.requestingPort()}
               << " CipSide locked port is 0x" << Hex{lockedPort};
    if (port != pending_.requestingPort()) return;
    if (lockedPort != 0) {
        const std::pair<int, UID> next = DynamicDB::instance().getRemoteUidFromLink(lockedPort);
        if (next.first == 0) {
            RouteLog() << "RouteHandler::routeUnlock - unable to get uid for locked port 0x"
                       << Hex{lockedPort};
        } else {
            DezeduHandlerKel::instance().sendRouteUnlock(lockedPort, next.second);
        }
    }
    RouteLog() << "RouteHandler::routeUnlock - Clearing Locked port 0x" << Hex{lockedPort};
    pending_.end();
    RouteLog() << "RouteHandler::routeUnlock - route unlocked successfully";
}

void RouteHandler::clearProcessingRouteRequest(int port) {
    if (!pending_.isPending()) return;
    if (port == pending_.requestingPort()) {
        RouteLog() << "RouteHandler::clearProcessingRouteRequest - calling Unlock port 0x"
                   << Hex{port};
        routeUnlock(port);
    } else if (port == pending_.lockedPort()) {
        RouteLog() << "RouteHandler::clearProcessingRouteRequest - locked port 0x" << Hex{port}
                   << " gone, refusing";
        refusePending(PATH_NOT_AVAILABLE);
    }
}
