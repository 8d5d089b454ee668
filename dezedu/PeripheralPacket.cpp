#include "dezedu/PeripheralPacket.h"

PeripheralPacket::PeripheralPacket(std::uint32_t type, int payloadSize, std::uint32_t first,
                                   std::uint32_t second)
    : Packet(PLAIN_HEADER, type, HEADER_SIZE + payloadSize),
      first(first),
      second(second),
      payloadSize(payloadSize) {}

PeripheralPacket::PeripheralPacket(const WireBytes& bytes, int payloadSize)
    : Packet(bytes, HEADER_SIZE + payloadSize),
      first(payloadSize > 0 ? bytes.at(4) : 0),
      second(payloadSize > 1 ? bytes.at(5) : 0),
      payloadSize(payloadSize) {}

void PeripheralPacket::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    if (payloadSize > 0) out[4] = static_cast<std::uint8_t>(first);
    if (payloadSize > 1) out[5] = static_cast<std::uint8_t>(second);
}
