#pragma once

#include "dezedu/UID.h"

// The route protocol of this unit: requests for a path to a computer passed
// on towards it or answered, route information and refusals on their way
// back, route additions and removals, and the pod's arbitration. Called with
// the core lock held.
class RouteHandler {
public:
    static RouteHandler& instance();
    RouteHandler(const RouteHandler&) = delete;
    RouteHandler& operator=(const RouteHandler&) = delete;

    // 1 when the unit on the port has reported the CIP as reachable behind it.
    int isRoutePossible(int port, const UID& cip);

private:
    RouteHandler() = default;
};
