#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// Tells the addressed unit that route information is on its way.
class RouteInfoPending : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x54;
    static constexpr int STREAM_SIZE = 21;

    RouteInfoPending(const UID& destination, std::uint32_t time);
    explicit RouteInfoPending(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getTime() const { return time; }
    void setTime(std::uint32_t value) { time = value; }

private:
    std::uint32_t time;
};

class RouteInfoPendingKel : public RouteInfoPending {
public:
    using RouteInfoPending::RouteInfoPending;
    // Nothing to do on this unit.
    int process() override { return 1; }
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const RouteInfoPending& message);
