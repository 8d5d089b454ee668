#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// The link frame as a peer on the far end of a cable writes and reads it,
// written apart from the firmware's own framing so each checks the other.
namespace peer {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t DATA = 0x00;
constexpr std::uint8_t POLL = 0x40;
constexpr std::uint8_t ACK = 0x80;

// The wire form of a message (what its getStreamSize and toStream give).
template <class Message>
Bytes wire(const Message& message) {
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    return bytes;
}

Bytes encode(std::uint8_t header, const Bytes& body);
Bytes pollFrame(std::uint8_t sequence);
Bytes ackFrame(std::uint8_t sequence, std::uint8_t code);

struct Frame {
    std::uint8_t header;
    Bytes body;
    std::uint8_t type() const { return header & 0xC0; }
    std::uint8_t sequence() const { return header & 0x3F; }
    // The acknowledge code, 0 for any other frame.
    std::uint8_t ackCode() const { return type() == ACK && body.size() == 4 ? body[3] : 0; }
    // The command code of a packet that carries one (addresses, length,
    // command, payload), 0 otherwise; and its payload.
    std::uint8_t command() const { return body.size() >= 4 && body[2] != 0 ? body[3] : 0; }
    Bytes payload() const {
        return body.size() > 4 ? Bytes(body.begin() + 4, body.end()) : Bytes{};
    }
};

// A whole frame from leader to trailer whose checksum holds, or nothing.
std::optional<Frame> decode(const Bytes& raw);

}  // namespace peer
}  // namespace sim
