#pragma once

#include "devicelink/BdtpPacket.h"

// Takes one received packet. The handler owns the heap packet it is given and
// deletes it on every path, also when it throws.
class BdtpPacketHandler {
public:
    virtual int handle(BdtpPacket* packet) = 0;

protected:
    BdtpPacketHandler() = default;
    BdtpPacketHandler(const BdtpPacketHandler&) = default;
    BdtpPacketHandler& operator=(const BdtpPacketHandler&) = default;
    ~BdtpPacketHandler() = default;
};
