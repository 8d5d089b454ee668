#pragma once

#include "dezedu/Installable.h"

// What the CIP-side link layer asks of the layers above it about a port:
// whether a device is still connected to it, and which DOV-side port holds
// its pod. The switch core installs its answers; the link asks the
// controller, which answers for the core until then.
class PortQueries : public Installable<PortQueries> {
public:
    virtual ~PortQueries() = default;
    // Non-zero while a device is connected to the port.
    virtual int isConnected(int port) = 0;
    // The DOV-side port holding the pod of a CIP-side port, 0 when none.
    virtual int getPodPort(int port) = 0;
};
