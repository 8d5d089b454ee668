#pragma once

#include <cstdint>

#include "comms/PacketSink.h"

struct ReceivedPacket;

// The packet factory: the one door for every received message. It checks the
// size and the port, routes addressed messages by their destination, and
// builds, prints and processes under the core lock each message that is
// handled here, as the class its type code names in the message catalogue.
// What it refuses is dropped with a line and answered by silence.
class PFKel : public PacketSink {
public:
    static PFKel& instance();
    PFKel(const PFKel&) = delete;
    PFKel& operator=(const PFKel&) = delete;

    // The caller keeps the bytes.
    void createPacket(int size, int port, const std::uint8_t* bytes) override;

private:
    PFKel() = default;

    // From the port check on; with the core lock held.
    void handle(const ReceivedPacket& packet);
};
