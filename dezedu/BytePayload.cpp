/*
 * Reads and writes the one-byte and two-byte payloads of UID messages. In both classes a single
 * fields function names the payload bytes in wire order; the WireBytes constructor runs it on a
 * reader and toStream runs it on the writer that writeHeader returns, so the two directions cannot
 * drift apart.
 */
#include "dezedu/BytePayload.h"

OneBytePacket::OneBytePacket(std::uint32_t type, const UID& destination, std::uint32_t value)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination), value(value) {}

OneBytePacket::OneBytePacket(std::uint32_t type, const UID& destination, const UID& source,
                             std::uint32_t value)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination, source), value(value) {}

template <class Self, class Wire>
void OneBytePacket::fields(Self& self, Wire&& wire) {
    // Self is const when writing and non-const when reading, so the same line either sends the
    // value or fills it in.
    wire.byte(self.value);
}

OneBytePacket::OneBytePacket(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void OneBytePacket::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

BytePairPacket::BytePairPacket(std::uint32_t type, const UID& destination, std::uint32_t first,
                               std::uint32_t second)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination), first(first), second(second) {}

BytePairPacket::BytePairPacket(std::uint32_t type, const UID& destination, const UID& source,
                               std::uint32_t first, std::uint32_t second)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination, source), first(first), second(second) {}

template <class Self, class Wire>
void BytePairPacket::fields(Self& self, Wire&& wire) {
    // The call order is the wire order: first goes to byte 20, second to 21.
    wire.byte(self.first).byte(self.second);
}

BytePairPacket::BytePairPacket(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void BytePairPacket::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}
