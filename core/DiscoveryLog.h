#pragma once

#include "diag/DebugLog.h"

// A line of device discovery's trace, written when DISCOVERY is on.
class DiscoveryLog : public DebugLog {
public:
    DiscoveryLog() : DebugLog(Debug::DISCOVERY) {}
};
