/*
 * Finds the handler for a packet's command code in a map keyed by Integer and passes the packet
 * on, with its ownership, to that handler or to the default one. Registered handlers go in and
 * come out through casts between the handler interface and Object.
 */
#include "devicelink/DezeduPacketHandler.h"

#include <memory>

#include "foundation/Exceptions.h"
#include "foundation/Integer.h"
#include "foundation/Report.h"

namespace {

constexpr int MAP_CAPACITY = 101;
constexpr float MAP_LOAD_FACTOR = 0.75f;

}  // namespace

int DezeduPacketHandler::DefaultHandler::handle(BdtpPacket* packet) {
    const std::unique_ptr<BdtpPacket> owned(packet);
    reportLine("DezeduPacketHandler::handle: default handler!!!");
    return 0;
}

DezeduPacketHandler::DezeduPacketHandler() : handlers_(MAP_CAPACITY, MAP_LOAD_FACTOR) {}

DezeduPacketHandler::~DezeduPacketHandler() {
    handlers_.clear();
}

void DezeduPacketHandler::setHandler(int commandCode, BdtpPacketHandler* handler) {
    // The interface is not itself an Object, so this cast crosses between two bases of the same
    // handler. A null handler fails it too and is refused.
    auto* object = dynamic_cast<Object*>(handler);
    if (object == nullptr) {
        throw new IllegalArgumentException("DezeduPacketHandler::setHandler");
    }
    Integer key(commandCode);
    handlers_.put(&key, object);
}

BdtpPacketHandler* DezeduPacketHandler::getHandler(int commandCode) const {
    const Integer key(commandCode);
    if (!handlers_.containsKey(&key)) {
        return const_cast<DefaultHandler*>(&defaultHandler_);
    }
    return dynamic_cast<BdtpPacketHandler*>(handlers_.get(&key));
}

int DezeduPacketHandler::handle(BdtpPacket* packet) {
    if (packet == nullptr) {
        throw new NullPointerException("DezeduPacketHandler::handle");
    }
    int commandCode = 0;
    // The packet is still owned here until a handler takes it, so a failure to read its code must
    // delete it before passing the error on.
    try {
        commandCode = packet->getCommandCode();
    } catch (Throwable*) {
        delete packet;
        throw;
    }
    return getHandler(commandCode)->handle(packet);
}
