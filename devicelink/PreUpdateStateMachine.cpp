/*
 * Finds out who is at the other end of the link by sending one ping and handling packets until the
 * echo handler reports an echo. The packet handler passes each packet received to the handler set
 * for its command code, and the echo handler keeps the identifier that getDestinationUid then
 * copies out. The caller's identifier is written only on success.
 */
#include "devicelink/PreUpdateStateMachine.h"

#include <chrono>
#include <memory>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/SocketSend.h"
#include "foundation/Exceptions.h"

PreUpdateStateMachine::PreUpdateStateMachine(DezeduSocket& socket, const HalvernUid& ownUid)
    : socket_(socket),
      ownUid_(ownUid),
      pingHandler_(std::make_unique<DevicePingHandler>(socket, &ownUid_)),
      echoHandler_(std::make_unique<DeviceEchoHandler>(socket)) {
    packetHandler_.setHandler(BdtpApplicationMessage::DEVICE_PING, pingHandler_.get());
    packetHandler_.setHandler(BdtpApplicationMessage::DEVICE_ECHO, echoHandler_.get());
    packetHandler_.setHandler(BdtpApplicationMessage::TRANSFER_MESSAGE,
                              packetHandler_.getDropHandler());
}

void PreUpdateStateMachine::sendPing() {
    auto ping = std::make_unique<BdtpApplicationMessage>();
    ping->setValue(0, BdtpApplicationMessage::DEVICE_PING);
    sendNewPacket(socket_, ping.release());
}

void PreUpdateStateMachine::getDestinationUid(HalvernUid& destinationUid) {
    try {
        // A timeout keeps its own exception type, so its clause must stay ahead of the general
        // one. Exceptions are thrown as pointers, hence the delete before each replacement.
        waitForEcho();
    } catch (InterruptedIoException* e) {
        delete e;
        throw new InterruptedIoException("PreUpdateStateMachine::getDestinationUid");
    } catch (Exception* e) {
        delete e;
        throw new IoException("PreUpdateStateMachine::getDestinationUid");
    }
    destinationUid.setValue(echoHandler_->getRemoteUid());
}

void PreUpdateStateMachine::waitForEcho() {
    // Cleared before the ping goes out, so that an echo from an earlier call cannot end this wait.
    echoHandler_->setReceived(false);
    sendPing();
    const auto deadline = platform::clock().now() + std::chrono::milliseconds(ECHO_DEADLINE_MS);
    while (!echoHandler_->isReceived()) {
        socket_.setReceiveTimeout(READ_TIMEOUT_MS);
        packetHandler_.handle(socket_.receive());
        // Needed because other packets, such as pings, can keep each receive within its own limit
        // forever. An echo handled at 3.5 s still counts as too late.
        if ((platform::clock().now() - deadline).count() >= 0) {
            throw new InterruptedIoException("PreUpdateStateMachine::getDestinationUid");
        }
    }
}
