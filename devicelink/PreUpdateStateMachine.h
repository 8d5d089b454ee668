#pragma once

#include <memory>

#include "devicelink/DeviceEchoHandler.h"
#include "devicelink/DevicePingHandler.h"
#include "devicelink/DezeduPacketHandler.h"

// Learns the peer's identifier: a ping, then the peer's echo within 3 s
// (1 s at most for each packet). Meanwhile the peer's pings are answered and
// its transfer messages dropped.
class PreUpdateStateMachine : public Object {
public:
    static constexpr int READ_TIMEOUT_MS = 1000;
    static constexpr int ECHO_DEADLINE_MS = 3000;

    PreUpdateStateMachine(DezeduSocket& socket, const HalvernUid& ownUid);
    PreUpdateStateMachine(const PreUpdateStateMachine&) = delete;
    PreUpdateStateMachine& operator=(const PreUpdateStateMachine&) = delete;

    // InterruptedIoException when no echo came in time, IoException for any
    // other failure.
    void getDestinationUid(HalvernUid& destinationUid);
    void sendPing();

private:
    void waitForEcho();

    DezeduSocket& socket_;
    HalvernUid ownUid_;
    DezeduPacketHandler packetHandler_;
    std::unique_ptr<DevicePingHandler> pingHandler_;
    std::unique_ptr<DeviceEchoHandler> echoHandler_;
};
