#pragma once

#include <memory>

#include "devicelink/DevicePingHandler.h"
#include "devicelink/DezeduPacketHandler.h"
#include "devicelink/TransferSendHandler.h"

// Writes the image into the peer: the upgrade request, then the peer's
// sector requests served until the image is exhausted, then one more packet
// from the peer. The first reply must come within 30 s, no gap between
// packets and between sector requests may pass 10 s, and the packet after
// the end must come within 30 s. Meanwhile the peer's pings are answered.
class UpdateStateMachine : public Object {
public:
    static constexpr int FIRST_REPLY_TIMEOUT_MS = 30000;
    static constexpr int REQUEST_TIMEOUT_MS = 10000;
    static constexpr int END_TIMEOUT_MS = 30000;

    UpdateStateMachine(InputStream& image, DezeduSocket& socket, const HalvernUid& ownUid,
                       const HalvernUid& destinationUid);
    UpdateStateMachine(const UpdateStateMachine&) = delete;
    UpdateStateMachine& operator=(const UpdateStateMachine&) = delete;

    // IoException "UpdateStateMachine::performUpdate" for every failure.
    void performUpdate();
    void sendUpgradeRequest();

private:
    void transfer();
    void receiveAndHandle(int timeoutMs);

    DezeduSocket& socket_;
    HalvernUid ownUid_;
    HalvernUid destinationUid_;
    DezeduPacketHandler packetHandler_;
    std::unique_ptr<DevicePingHandler> pingHandler_;
    std::unique_ptr<TransferSendHandler> transferHandler_;
};
