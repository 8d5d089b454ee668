#pragma once

#include "devicelink/BdtpPacketHandler.h"
#include "devicelink/DezeduSocket.h"
#include "devicelink/HalvernUid.h"

// Answers the peer's ping with an echo of this unit's identifier, flag 1.
class DevicePingHandler : public BdtpPacketHandler, public Object {
public:
    DevicePingHandler(DezeduSocket& socket, const HalvernUid* ownUid)
        : socket_(socket), ownUid_(ownUid) {}

    // A packet that is not a ping throws RuntimeException.
    int handle(BdtpPacket* packet) override;

private:
    DezeduSocket& socket_;
    const HalvernUid* ownUid_;
};
