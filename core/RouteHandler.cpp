#include "core/RouteHandler.h"

#include <algorithm>

#include "core/DynamicDB.h"
#include "core/HexPort.h"
#include "core/RouteLog.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/DebugLog.h"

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

// The reason given upstream when every downstream unit refused: the first of
// these that was received, PATH NOT AVAILABLE when none was.
int priorityReason(const std::vector<int>& received) {
    for (int reason :
         {RouteHandler::KEL_BUSY, RouteHandler::PRIVATE_REFUSED, RouteHandler::SHARED_REFUSED,
          RouteHandler::BIOS_REFUSED, RouteHandler::PATH_IS_BUSY, RouteHandler::PATH_NOT_AVAILABLE,
          RouteHandler::UNSUPPORTED_MODE}) {
        if (std::find(received.begin(), received.end(), reason) != received.end()) return reason;
    }
    return RouteHandler::PATH_NOT_AVAILABLE;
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

void RouteHandler::endRequest() {
    lockedPort = 0;
    processingRouteRequest = 0;
    pendingDov.clear();
    pendingCip.clear();
}

void RouteHandler::refusePending(int reason) {
    refuse(requestingPort, pendingDov, pendingCip, pendingVideo, reason);
    endRequest();
}

bool RouteHandler::answersPending(int port, const UID& dov, const UID& cip, int video) const {
    return processingRouteRequest != 0 && lockedPort != 0 && port == lockedPort &&
           dov == pendingDov && cip == pendingCip && video == pendingVideo;
}

void RouteHandler::routeRequest(int port, const UID& cip, const UID& dov, int keymse, int video) {
    if (processingRouteRequest != 0 && port == requestingPort &&
        DynamicDB::instance().isDovSidePort(port) != 0) {
        // The device there asks again only once the pending request has
        // ended for it: a unit passes on one request at a time and its end
        // was lost on the way, or a station gave up waiting or restarted.
        RouteLog() << "RouteHandler::routeRequest - new request from requesting port 0x"
                   << HexPort{port} << ", the pending one for DOV " << pendingDov
                   << " has ended there";
        routeUnlock(port);
    }
    if (processingRouteRequest != 0) {
        RouteLog() << " RouteHandler::routeRequest - already processing route request "
                   << " for DOV " << pendingDov;
        if (dov == pendingDov) {
            DebugLog(Debug::CRITICAL_ERRORS) << " RouteHandler::routeRequest - already processing "
                                             << "for same dov!" << dov;
        }
        refuse(port, dov, cip, video, KEL_BUSY);
        return;
    }
    DynamicDB& db = DynamicDB::instance();
    if (db.isConnectedCip(cip) != 0) {
        grantDirectly(port, cip, dov, keymse, video);
        return;
    }
    RouteLog() << "RouteHandler::routeRequest - cip " << cip << " is not directly connected ";
    downstreamLinks.clear();
    for (const Link* link : db.getDownstreamKelLinks()) downstreamLinks.push_back(link->getPort());
    if (downstreamLinks.empty()) {
        RouteLog() << "RouteHandler::routeRequest - no downstream kel's";
        refuse(port, dov, cip, video, PATH_NOT_AVAILABLE);
        return;
    }
    RouteLog() << "RouteHandler::routeRequest - checking " << std::dec << downstreamLinks.size()
               << " links downstream";
    pendingVideo = video;
    pendingKeymse = keymse;
    requestingPort = port;
    refuseReasons.clear();
    int reason = PATH_NOT_AVAILABLE;
    for (currentDownstream = 0; currentDownstream < downstreamLinks.size(); ++currentDownstream) {
        const int candidate = downstreamLinks[currentDownstream];
        if (isRoutePossible(candidate, cip) == 0) continue;
        const std::pair<int, int> answer = forwardOrRefuse(cip, dov, video, candidate);
        reason = answer.second;
        if (answer.first != 0) {
            processingRouteRequest = 1;
            pendingDov = dov;
            pendingCip = cip;
            RouteLog() << "RouteHandler::routeRequest - sending on, locking port 0x"
                       << HexPort{candidate};
            lockedPort = candidate;
            DezeduHandlerKel::instance().sendRouteRequest(candidate, cip, dov, keymse, video);
            return;
        }
    }
    refuse(port, dov, cip, video, reason);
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
    RouteLog() << "RouteHandler::routeRequest - requesting device on port 0x" << HexPort{port}
               << " Cip on 0x" << HexPort{cipPort};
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
    const Link* requester = db.getLink(port);
    if (requester == nullptr) {
        RouteLog() << "RouteHandler::routeRequest - no requesting link pointer";
        refuse(port, dov, cip, video, KEL_BUSY);
        DebugLog(Debug::CRITICAL_ERRORS) << " Sending another ping to Route Requesting Device ";
        DezeduHandlerKel::instance().sendDevicePing(port);
        return;
    }
    const Route route(static_cast<std::uint32_t>(cipLink->getRemotePort()),
                      static_cast<std::uint32_t>(cipPort), static_cast<std::uint32_t>(port),
                      static_cast<std::uint32_t>(requester->getRemotePort()));
    RouteLog() << "RouteHandler::routeRequest - access being granted";
    requestingPort = port;
    processingRouteRequest = 1;
    pendingDov = dov;
    pendingCip = cip;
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
    RouteLog() << "RouteHandler::routeRefuse - from Port 0x" << HexPort{port} << "\n For Dov "
               << dov << " and Cip " << cip;
    if (!answersPending(port, dov, cip, mode)) {
        RouteLog() << "RouteHandler::routeRefuse - not for the request locked on port 0x"
                   << HexPort{port} << ", ignored";
        return;
    }
    RouteLog() << "RouteHandler::routeRefuse  -  Clearing Locked port 0x" << HexPort{lockedPort};
    lockedPort = 0;
    refuseReasons.push_back(reason);
    if (reason == PRIVATE_REFUSED || reason == SHARED_REFUSED || reason == BIOS_REFUSED) {
        refuse(requestingPort, dov, cip, mode, reason);
        endRequest();
        return;
    }
    // The unit that refused is not asked again over its other cables.
    const UID refusedBy = remoteUid(downstreamLinks[currentDownstream]);
    for (++currentDownstream; currentDownstream < downstreamLinks.size(); ++currentDownstream) {
        const int candidate = downstreamLinks[currentDownstream];
        if (remoteUid(candidate) == refusedBy) continue;
        if (forwardOrRefuse(cip, dov, mode, candidate).first != 0) {
            lockedPort = candidate;
            DezeduHandlerKel::instance().sendRouteRequest(candidate, cip, dov, pendingKeymse,
                                                          pendingVideo);
            return;
        }
    }
    refuse(requestingPort, dov, cip, mode, priorityReason(refuseReasons));
    endRequest();
}

void RouteHandler::unlockTowardsCip(int port) {
    const std::pair<int, UID> next = DynamicDB::instance().getRemoteUidFromLink(port);
    if (next.first != 0) DezeduHandlerKel::instance().sendRouteUnlock(port, next.second);
}

void RouteHandler::routeInfo(int port, const UID& dov, const UID& cip, Route route, int keymse,
                             int video) {
    if (!answersPending(port, dov, cip, video) || keymse != pendingKeymse) {
        if (lockedPort != 0 && port == lockedPort) {
            // A newer request went this way since the one this answers: at
            // the unit there it came from the same port and ended the old
            // one, so an unlock now would end the newer one instead.
            RouteLog() << "RouteHandler::routeInfo - not for the request locked on port 0x"
                       << HexPort{port} << ", dropped";
            return;
        }
        // The units towards the CIP hold the request this answers; nobody
        // here waits for it, so they are told to let it go.
        RouteLog() << "RouteHandler::routeInfo - no request locked on port 0x" << HexPort{port}
                   << ", unlocking";
        unlockTowardsCip(port);
        return;
    }
    DynamicDB& db = DynamicDB::instance();
    const Link* towardsDov =
        db.isConnectedDov(dov) != 0 ? db.getConnectedDov(dov) : db.getLink(requestingPort);
    if (towardsDov == nullptr) {
        DebugLog(Debug::CRITICAL_ERRORS) << "RouteHandler::routeInfo - no link pointer ";
        // A cable whose unit is gone carries no answer back: the request
        // ends here and towards the CIP. A network port keeps it until the
        // network unlocks it.
        if (db.isDovSidePort(requestingPort) != 0) {
            unlockTowardsCip(port);
            endRequest();
        }
        return;
    }
    const int p = towardsDov->getPort();
    if (route.addHop(static_cast<std::uint32_t>(p),
                     static_cast<std::uint32_t>(towardsDov->getRemotePort()))) {
        RouteLog() << "RouteHandler::routeInfo - sending routeInfo, locking port 0x"
                   << HexPort{port};
        lockedPort = port;
        DezeduHandlerKel::instance().sendRouteInfo(p, dov, cip, route, keymse, video);
        return;
    }
    RouteLog() << "RouteHandler::routeInfo - route already filled";
    refuse(p, dov, cip, video, PATH_IS_BUSY);
    DezeduHandlerKel::instance().sendRouteUnlock(port, dov);
    endRequest();
}

void RouteHandler::routeUnlock(int port) {
    RouteLog() << "RouteHandler::routeUnlock - Rx on port: 0x" << HexPort{port}
               << " DovSide requesting port 0x" << HexPort{requestingPort}
               << " CipSide locked port is 0x" << HexPort{lockedPort};
    if (port != requestingPort) return;
    if (lockedPort != 0) {
        const std::pair<int, UID> next = DynamicDB::instance().getRemoteUidFromLink(lockedPort);
        if (next.first == 0) {
            RouteLog() << "RouteHandler::routeUnlock - unable to get uid for locked port 0x"
                       << HexPort{lockedPort};
        } else {
            DezeduHandlerKel::instance().sendRouteUnlock(lockedPort, next.second);
        }
    }
    RouteLog() << "RouteHandler::routeUnlock - Clearing Locked port 0x" << HexPort{lockedPort};
    endRequest();
    RouteLog() << "RouteHandler::routeUnlock - route unlocked successfully";
}

void RouteHandler::clearProcessingRouteRequest(int port) {
    if (processingRouteRequest == 0) return;
    if (port == requestingPort) {
        RouteLog() << "RouteHandler::clearProcessingRouteRequest - calling Unlock port 0x"
                   << HexPort{port};
        routeUnlock(port);
    } else if (port == lockedPort) {
        RouteLog() << "RouteHandler::clearProcessingRouteRequest - locked port 0x" << HexPort{port}
                   << " gone, refusing";
        refusePending(PATH_NOT_AVAILABLE);
    }
}
