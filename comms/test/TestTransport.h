#pragma once

#include <cstring>
#include <vector>

#include "comms/BDTPTransport.h"

// The transport with no role, to drive its framing and receiving directly;
// on a node through DeviceComms unless given another.
class TestTransport : public BDTPTransport {
public:
    using BDTPTransport::BDTPTransport;

    std::vector<std::uint8_t> wrap(std::uint8_t type, std::uint8_t sequence,
                                   const std::vector<std::uint8_t>& body) {
        setCurrentSequence(sequence);
        std::memcpy(packetBuffer(), body.data(), body.size());
        unsigned n = wrapPacket(type, static_cast<unsigned>(body.size()));
        return std::vector<std::uint8_t>(frameBuffer(), frameBuffer() + n);
    }
    // Unwraps a raw frame; the packet bytes it yields.
    std::vector<std::uint8_t> unwrap(const std::vector<std::uint8_t>& frame) {
        if (!frame.empty()) std::memcpy(receivedBuffer(), frame.data(), frame.size());
        unsigned n = verifyAndUnwrap(static_cast<unsigned>(frame.size()));
        return std::vector<std::uint8_t>(packetBuffer(), packetBuffer() + n);
    }
};
