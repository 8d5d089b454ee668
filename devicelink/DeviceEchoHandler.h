#pragma once

#include "devicelink/BdtpPacketHandler.h"
#include "devicelink/DezeduSocket.h"
#include "devicelink/HalvernUid.h"

// Takes the peer's echo: its first 8 payload bytes are the peer's identifier.
class DeviceEchoHandler : public BdtpPacketHandler, public Object {
public:
    static constexpr int ECHO_SIZE = HalvernUid::LENGTH + 1;

    explicit DeviceEchoHandler(DezeduSocket& socket) : socket_(socket) {}

    // A packet that is not an echo throws RuntimeException; an echo of fewer
    // than 9 payload bytes or with a malformed identifier IoException.
    int handle(BdtpPacket* packet) override;

    bool isReceived() const { return received_ != 0; }
    void setReceived(bool received) { received_ = received ? 1 : 0; }
    // Zero until an echo was taken.
    const HalvernUid& getRemoteUid() const { return remoteUid_; }

private:
    [[maybe_unused]] DezeduSocket& socket_;
    HalvernUid remoteUid_;
    Ubyte buffer_[ECHO_SIZE] = {};
    int received_ = 0;
};
