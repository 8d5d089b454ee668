/*
 * Writes and reads packets made of a header and up to two single bytes, with one field list
 * serving both directions so that the layouts stay the same.
 */
#include "dezedu/PeripheralPacket.h"

PeripheralPacket::PeripheralPacket(std::uint32_t type, int payloadSize, std::uint32_t first,
                                   std::uint32_t second)
    : Packet(PLAIN_HEADER, type, HEADER_SIZE + payloadSize),
      first(first),
      second(second),
      payloadSize(payloadSize) {}

template <class Self, class Wire>
void PeripheralPacket::fields(Self& self, Wire&& wire) {
    // A payloadSize of 1 moves first alone; second then stays at its value and is not sent.
    if (self.payloadSize > 0) wire.byte(self.first);
    if (self.payloadSize > 1) wire.byte(self.second);
}

PeripheralPacket::PeripheralPacket(const WireBytes& bytes, int payloadSize)
    : Packet(bytes, HEADER_SIZE + payloadSize), payloadSize(payloadSize) {
    fields(*this, payload(bytes));
}

void PeripheralPacket::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}
