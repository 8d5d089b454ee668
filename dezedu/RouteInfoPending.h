#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// Tells the addressed unit that route information is on its way.
class RouteInfoPending : public OneBytePacket {
public:
    static constexpr std::uint32_t TYPE = 0x54;

    RouteInfoPending(const UID& destination, std::uint32_t time)
        : OneBytePacket(TYPE, destination, time) {}
    explicit RouteInfoPending(const WireBytes& bytes) : OneBytePacket(bytes) {}

    std::uint32_t getTime() const { return value; }
    void setTime(std::uint32_t time) { value = time; }
};

class RouteInfoPendingKel : public RouteInfoPending {
public:
    using RouteInfoPending::RouteInfoPending;
    // Nothing to do on this unit.
    int process() override { return 1; }
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const RouteInfoPending& message);
