#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// Releases a pending route request on the addressed unit. Byte 20 is
// reserved: sent as 0 and not read.
class RouteUnlock : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x55;
    static constexpr int STREAM_SIZE = 21;

    explicit RouteUnlock(const UID& destination);
    explicit RouteUnlock(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;
};

class RouteUnlockKel : public RouteUnlock {
public:
    using RouteUnlock::RouteUnlock;
    int process() override;
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const RouteUnlock& message);
