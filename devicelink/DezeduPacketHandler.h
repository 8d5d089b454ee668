#pragma once

#include "devicelink/BdtpPacketHandler.h"
#include "foundation/HashMap.h"

// Hands each received packet to the handler registered for its command code,
// or to the default handler, which prints and drops it. The handlers are not
// owned; each must also be an Object, as the map holds Objects.
class DezeduPacketHandler : public Object {
public:
    // Prints "DezeduPacketHandler::handle: default handler!!!" and drops the packet.
    class DefaultHandler : public Object, public BdtpPacketHandler {
    public:
        explicit DefaultHandler(int value) : value_(value) {}
        int handle(BdtpPacket* packet) override;

    private:
        [[maybe_unused]] int value_;
    };

    DezeduPacketHandler();
    DezeduPacketHandler(const DezeduPacketHandler&) = delete;
    DezeduPacketHandler& operator=(const DezeduPacketHandler&) = delete;
    ~DezeduPacketHandler() override;

    // Registers the handler for the code, in place of any before it; a
    // handler that is not an Object throws IllegalArgumentException.
    void setHandler(int commandCode, BdtpPacketHandler* handler);
    BdtpPacketHandler* getHandler(int commandCode) const;
    // The second default handler, registered where a kind of packet is to be
    // dropped on purpose.
    BdtpPacketHandler* getDropHandler() { return &dropHandler_; }
    // Dispatches by command code; a null packet throws NullPointerException.
    int handle(BdtpPacket* packet);

private:
    DefaultHandler defaultHandler_{0};
    DefaultHandler dropHandler_{1};
    HashMap handlers_;
};
