#pragma once

#include <cstdint>

// What the CIP-side link layer asks of the layers above it: whether a port
// still has its cable, which DOV-side port holds a port's pod, and the
// controller's outbound road for a packet that must wait for a later sweep.
class LinkServices {
public:
    virtual ~LinkServices() = default;
    // Non-zero while a device is connected to the port.
    virtual int isConnected(int port) = 0;
    // The DOV-side port holding the pod of a CIP-side port, 0 when none.
    virtual int getPodPort(int port) = 0;
    // Queues a packet for a port again; 1 when queued.
    virtual int queueBytes(int port, int length, const std::uint8_t* bytes) = 0;
};
