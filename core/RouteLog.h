#pragma once

#include "diag/DebugLog.h"

// A line of the route handling's trace, written when ROUTES is on.
class RouteLog : public DebugLog {
public:
    RouteLog() : DebugLog(Debug::ROUTES) {}
};
