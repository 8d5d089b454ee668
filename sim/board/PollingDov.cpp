/*
 * Builds the frames of the polling side and exchanges them over the cable one at a time. A step
 * lays out a packet, puts the sequence number into its header byte, frames it and sends it, then
 * waits for a single answer; an acknowledge is sent without waiting. No sequence number is
 * remembered and nothing is sent again here, so both are up to the caller.
 */
#include "sim/board/PollingDov.h"

#include <algorithm>

namespace sim {

peer::Bytes PollingDov::packet(std::uint8_t header, std::uint8_t command,
                               const peer::Bytes& payload) {
    peer::Bytes bytes(payload.size() + 5);
    bytes[0] = header;
    bytes[1] = ADDRESS;
    bytes[2] = ADDRESS;
    // The length counts the command as well as the payload: 3 payload bytes give 4 here and 8
    // bytes in all. It is a single byte, so a payload can have at most 254 bytes.
    bytes[3] = static_cast<std::uint8_t>(payload.size() + 1);
    bytes[4] = command;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 5);
    return bytes;
}

peer::Bytes PollingDov::frame(const peer::Bytes& packet) {
    return peer::encode(packet.front(), peer::Bytes(packet.begin() + 1, packet.end()));
}

peer::Bytes PollingDov::withBadChecksum(const peer::Bytes& packet) {
    peer::Bytes framed = frame(packet);
    // The checksum before the trailer: one byte, or 9A x for an escaped one
    // (x above 3, unlike the escape of a packet byte).
    const bool escaped = framed[framed.size() - 3] == 0x9A && framed[framed.size() - 2] > 3;
    const std::uint8_t sum = escaped ? framed[framed.size() - 2] + 0x34 : framed[framed.size() - 2];
    // One more than the right sum, but stepping over 0x9A to 0x9D so that the wrong sum can go in
    // as a single unescaped byte: 0x41 becomes 0x42, 0x99 becomes 0x9E and 0xFF wraps to 0x00.
    const std::uint8_t wrong =
        static_cast<std::uint8_t>(sum + 1) >= 0x9A && static_cast<std::uint8_t>(sum + 1) <= 0x9D
            ? static_cast<std::uint8_t>(sum + 5)
            : static_cast<std::uint8_t>(sum + 1);
    framed.erase(framed.end() - (escaped ? 3 : 2), framed.end());
    framed.push_back(wrong);
    framed.push_back(0x9C);
    return framed;
}

std::optional<peer::Frame> PollingDov::exchange(const peer::Bytes& frame,
                                                std::chrono::milliseconds timeout) {
    send(frame);
    std::optional<peer::Bytes> answer = receive(timeout);
    if (!answer) return std::nullopt;
    return peer::decode(*answer);
}

std::optional<peer::Frame> PollingDov::poll(std::uint8_t sequence,
                                            std::chrono::milliseconds timeout) {
    return exchange(frame(packet(peer::POLL | sequence, POLL_COMMAND)), timeout);
}

std::optional<peer::Frame> PollingDov::sendData(std::uint8_t sequence, std::uint8_t command,
                                                const peer::Bytes& payload,
                                                std::chrono::milliseconds timeout) {
    return exchange(frame(packet(peer::DATA | sequence, command, payload)), timeout);
}

std::optional<peer::Frame> PollingDov::requestUid(std::uint8_t sequence,
                                                  std::chrono::milliseconds timeout) {
    // The type fills the top two bits, so number 5 gives header 0xC5; a number above 63 would lose
    // its upper bits in them.
    return exchange(frame(packet(OUT_OF_BAND | sequence, UID_REQUEST)), timeout);
}

void PollingDov::acknowledge(std::uint8_t sequence, std::uint8_t code) {
    send(frame(packet(peer::ACK | sequence, code)));
}

}  // namespace sim
