#pragma once

#include <cstdint>

#include "comms/Port.h"
#include "dezedu/DezeduHandlerKel.h"

// A received packet as the factory was given it: its bytes, how many there
// are and the port it arrived on.
struct ReceivedPacket {
    int size;
    int port;
    const std::uint8_t* bytes;

    std::uint32_t type() const { return bytes[3]; }
    bool cameFromNetwork() const { return port == Port::UDP_NUMBER || port == Port::TCP_NUMBER; }
    // Queues the unchanged bytes on another port.
    void forwardTo(int outPort) const {
        DezeduHandlerKel::instance().forwardPacket(size, outPort, bytes);
    }
};
