#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/board/LinkPeer.h"
#include "sim/board/PeerFrame.h"

namespace sim {

// A user station as the polling side of the device-link protocol, whose
// packets carry two address bytes (0x60 0x60), a length, a command code and a
// payload. Each step writes one frame and returns the answer the firmware
// wrote, decoded, or nothing when it stayed silent for the time given.
// Misbehaviour is scripted with the same steps: a repeated poll is a poll
// with the last sequence number, a lost acknowledge one never sent, a bad
// checksum a frame from `withBadChecksum`, silence no step at all; `exchange`
// sends any bytes as they are.
class PollingDov : public LinkPeer {
public:
    static constexpr std::uint8_t ADDRESS = 0x60;
    static constexpr std::uint8_t POLL_COMMAND = 0x70;
    static constexpr std::uint8_t UID_REQUEST = 0x04;
    static constexpr std::uint8_t OUT_OF_BAND = 0xC0;

    using LinkPeer::LinkPeer;

    // The unframed packet: header, the addresses, length, command, payload.
    static peer::Bytes packet(std::uint8_t header, std::uint8_t command,
                              const peer::Bytes& payload = {});
    // The packet framed; and the same frame with its checksum off by one.
    static peer::Bytes frame(const peer::Bytes& packet);
    static peer::Bytes withBadChecksum(const peer::Bytes& packet);

    std::optional<peer::Frame> exchange(const peer::Bytes& frame,
                                        std::chrono::milliseconds timeout);
    std::optional<peer::Frame> poll(std::uint8_t sequence, std::chrono::milliseconds timeout);
    std::optional<peer::Frame> sendData(std::uint8_t sequence, std::uint8_t command,
                                        const peer::Bytes& payload,
                                        std::chrono::milliseconds timeout);
    // Out-of-band command 4: the unit's identifier.
    std::optional<peer::Frame> requestUid(std::uint8_t sequence, std::chrono::milliseconds timeout);
    // An acknowledge is not answered.
    void acknowledge(std::uint8_t sequence, std::uint8_t code);
};

}  // namespace sim
