#pragma once

#include <cstdint>

#include "dezedu/Installable.h"

// What the link layer asks of the switch core about a port: whether a device
// is still connected to it, and which DOV-side port holds its pod. The switch
// core installs its answers; until then the controller answers for it.
class PortQueries : public Installable<PortQueries> {
public:
    virtual ~PortQueries() = default;
    // Non-zero while a device is connected to the port.
    virtual int isConnected(int port) = 0;
    // The DOV-side port holding the pod of a CIP-side port, 0 when none.
    virtual int getPodPort(int port) = 0;
};

// What the CIP-side link layer asks of the layers above it: the port queries,
// and the controller's outbound road for a packet that must wait for a later
// sweep.
class LinkServices : public PortQueries {
public:
    virtual void queueBytes(int port, int length, const std::uint8_t* bytes) = 0;
};
