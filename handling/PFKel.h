#pragma once

#include <cstdint>
#include <memory>

#include "comms/PacketSink.h"

class Packet;
struct ReceivedPacket;

// The packet factory: the one door for every received message. It checks the
// size and the port, routes addressed messages by their destination, and
// builds, prints and processes under the core lock each message that is
// handled here, as the class its type code names in the message catalogue;
// a software upgrade request it processes after releasing the lock, on the
// same thread. What it refuses is dropped with a line and answered by silence.
class PFKel : public PacketSink {
public:
    static PFKel& instance();
    PFKel(const PFKel&) = delete;
    PFKel& operator=(const PFKel&) = delete;

    // The caller keeps the bytes.
    void createPacket(int size, int port, const std::uint8_t* bytes) override;

private:
    PFKel() = default;

    // From the port check on; with the core lock held. The message to
    // process once the lock is released, if any.
    std::unique_ptr<Packet> handle(const ReceivedPacket& packet);
};
