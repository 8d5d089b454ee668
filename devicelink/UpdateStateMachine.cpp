/*
 * Drives a firmware transfer from the sending side, although the peer sets the pace: after the
 * upgrade request, sectors go out only as answers to packets received. receiveAndHandle is the
 * single step, and the transfer handler it reaches reads the image and raises the flag that ends
 * the loop. performUpdate turns any Exception on the way into one IoException.
 */
#include "devicelink/UpdateStateMachine.h"

#include <chrono>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/SocketSend.h"
#include "foundation/Exceptions.h"

UpdateStateMachine::UpdateStateMachine(InputStream& image, DezeduSocket& socket,
                                       const HalvernUid& ownUid, const HalvernUid& destinationUid)
    : socket_(socket),
      ownUid_(ownUid),
      destinationUid_(destinationUid),
      pingHandler_(std::make_unique<DevicePingHandler>(socket, &ownUid_)),
      transferHandler_(std::make_unique<TransferSendHandler>(socket, image)) {
    packetHandler_.setHandler(BdtpApplicationMessage::DEVICE_PING, pingHandler_.get());
    packetHandler_.setHandler(BdtpApplicationMessage::TRANSFER_MESSAGE, transferHandler_.get());
}

void UpdateStateMachine::sendUpgradeRequest() {
    sendNewPacket(socket_,
                  BdtpApplicationMessage::createUpgradeRequest(
                      0, ownUid_, destinationUid_, BdtpApplicationMessage::UPGRADE_FIRMWARE));
}

void UpdateStateMachine::performUpdate() {
    try {
        transfer();
    } catch (Exception* e) {
        delete e;
        throw new IoException("UpdateStateMachine::performUpdate");
    }
}

void UpdateStateMachine::receiveAndHandle(int timeoutMs) {
    // Set before every receive, since the phases of a transfer wait for different times.
    socket_.setReceiveTimeout(timeoutMs);
    packetHandler_.handle(socket_.receive());
}

void UpdateStateMachine::transfer() {
    transferHandler_->setTransferComplete(false);
    sendUpgradeRequest();
    receiveAndHandle(FIRST_REPLY_TIMEOUT_MS);
    // Restarts the count after the first packet, so that a wait of up to 30 s for it is not
    // charged against the 10 s between sector requests.
    transferHandler_->resetTimer();
    while (!transferHandler_->isTransferComplete()) {
        receiveAndHandle(REQUEST_TIMEOUT_MS);
        // The receive timeout catches a silent peer; this catches one that sends only other
        // packets. With a ping every 4 s no receive times out, but the ping at 12 s ends the
        // transfer.
        if (transferHandler_->getElapsedTime() > std::chrono::milliseconds(REQUEST_TIMEOUT_MS)) {
            throw new IoException("UpdateStateMachine::performUpdate: transfer failed");
        }
    }
    // Whatever packet comes is handled as usual, so a repeated sector request gets transfer
    // complete again.
    receiveAndHandle(END_TIMEOUT_MS);
}
