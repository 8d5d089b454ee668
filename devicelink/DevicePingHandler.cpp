/*
 * Frees the ping it was handed, checks its command code and sends an echo in reply.
 */
#include "devicelink/DevicePingHandler.h"

#include <memory>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/SocketSend.h"
#include "foundation/Exceptions.h"

namespace {

constexpr int ECHO_FROM_UNIT = 1;

}  // namespace

int DevicePingHandler::handle(BdtpPacket* packet) {
    int commandCode = 0;
    {
        // The block ends the packet's life before the reply is built, so only the copied code is
        // used afterwards.
        const std::unique_ptr<BdtpPacket> owned(packet);
        commandCode = packet->getCommandCode();
    }
    if (commandCode != BdtpApplicationMessage::DEVICE_PING) {
        throw new RuntimeException("DevicePingHandler::handle");
    }
    sendNewPacket(socket_, BdtpApplicationMessage::createDeviceEcho(0, *ownUid_, ECHO_FROM_UNIT));
    return 0;
}
