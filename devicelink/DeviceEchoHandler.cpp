/*
 * Accepts a packet only if it is an echo with enough payload, and keeps the identifier from its
 * front.
 */
#include "devicelink/DeviceEchoHandler.h"

#include <memory>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/ByteArrayInputStream.h"
#include "foundation/Exceptions.h"

int DeviceEchoHandler::handle(BdtpPacket* packet) {
    // Taken over before the first check, so the throws below still free the packet.
    const std::unique_ptr<BdtpPacket> owned(packet);
    received_ = 0;
    if (packet->getCommandCode() != BdtpApplicationMessage::DEVICE_ECHO) {
        throw new RuntimeException("DeviceEchoHandler::handle");
    }
    const int size = packet->hasPayloadData() ? packet->getPayloadData(buffer_, ECHO_SIZE) : 0;
    if (size < ECHO_SIZE) {
        throw new IoException("DeviceEchoHandler::handle");
    }
    ByteArrayInputStream in(buffer_, HalvernUid::LENGTH);
    remoteUid_.readFrom(in);
    // Reached only once readFrom has returned; after a throw isReceived() stays false.
    received_ = 1;
    return 0;
}
