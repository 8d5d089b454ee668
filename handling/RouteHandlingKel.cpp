/*
 * Unpacks each received route, pod and CIP message and passes its fields to the one RouteHandler,
 * together with the arrival port. No state is kept here, and apart from the pod message no
 * decision is made. Each method returns 1 whatever the route handler does with the call, so the
 * result says nothing about whether a route was made or refused.
 */
#include "handling/RouteHandlingKel.h"

#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/CipStatus.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"

namespace {

int arrival(const Packet& message) {
    return static_cast<int>(message.getPort());
}

// The message getters give unsigned values, while the route handler is called with int modes.
int mode(std::uint32_t value) {
    return static_cast<int>(value);
}

}  // namespace

int RouteHandlingKel::process(const RouteRequestKel& m) {
    RouteHandler::instance().routeRequest(arrival(m), m.getDestination(), m.getSource(),
                                          mode(m.getKeymse()), mode(m.getVideo()));
    return 1;
}

int RouteHandlingKel::process(const RouteInfoKel& m) {
    RouteHandler::instance().routeInfo(arrival(m), m.getDestination(), m.getSource(), m.getRoute(),
                                       mode(m.getKeymse()), mode(m.getVideo()));
    return 1;
}

int RouteHandlingKel::process(const RouteRefuseKel& m) {
    // The UIDs are passed by kind, DOV before CIP, not as destination and source as in a route
    // request.
    RouteHandler::instance().routeRefuse(arrival(m), m.getDovUid(), m.getCipUid(),
                                         mode(m.getMode()), mode(m.getReason()));
    return 1;
}

int RouteHandlingKel::process(const RouteUnlockKel& m) {
    // An unlock is identified by its arrival port alone.
    RouteHandler::instance().routeUnlock(arrival(m));
    return 1;
}

int RouteHandlingKel::process(const RouteRemoveKel& m) {
    RouteHandler::instance().routeRemove(arrival(m), m.getDovUid(), m.getCipUid());
    return 1;
}

int RouteHandlingKel::process(const RoutePodKel& m) {
    // The same message type serves both directions, so the side of the port decides its meaning.
    if (DynamicDB::instance().isDovSidePort(arrival(m)) != 0) {
        RouteHandler::instance().routePodRequest(arrival(m), m.getDestination(), m.getSource());
    } else {
        // The last argument is 0 only for NO_ACTIVE_USER; any other purpose counts as an active
        // user.
        RouteHandler::instance().routePodReply(arrival(m), m.getDestination(), m.getSource(),
                                               m.getPurpose() != RoutePod::NO_ACTIVE_USER ? 1 : 0);
    }
    return 1;
}

int RouteHandlingKel::process(const RouteAddKel& m) {
    RouteHandler::instance().routeAdd(arrival(m), m.getDestination(), m.getSource(), m.getRoute(),
                                      mode(m.getKeymse()), mode(m.getVideo()));
    return 1;
}

int RouteHandlingKel::process(const CipReplyKel& m) {
    RouteHandler::instance().storeCipReply(arrival(m), mode(m.getLock()), mode(m.getActive()),
                                           mode(m.getMode()), mode(m.getCount()));
    return 1;
}
