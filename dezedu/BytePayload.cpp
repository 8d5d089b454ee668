#include "dezedu/BytePayload.h"

OneBytePacket::OneBytePacket(std::uint32_t type, const UID& destination, std::uint32_t value)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination), value(value) {}

OneBytePacket::OneBytePacket(std::uint32_t type, const UID& destination, const UID& source,
                             std::uint32_t value)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination, source), value(value) {}

OneBytePacket::OneBytePacket(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), value(bytes.at(20)) {}

void OneBytePacket::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(value);
}

BytePairPacket::BytePairPacket(std::uint32_t type, const UID& destination, std::uint32_t first,
                               std::uint32_t second)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination), first(first), second(second) {}

BytePairPacket::BytePairPacket(std::uint32_t type, const UID& destination, const UID& source,
                               std::uint32_t first, std::uint32_t second)
    : UidPacket(UID_HEADER, type, STREAM_SIZE, destination, source), first(first), second(second) {}

BytePairPacket::BytePairPacket(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), first(bytes.at(20)), second(bytes.at(21)) {}

void BytePairPacket::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(first);
    out[21] = static_cast<std::uint8_t>(second);
}
