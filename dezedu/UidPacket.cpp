#include "dezedu/UidPacket.h"

#include "dezedu/UnitIdentity.h"

UidPacket::UidPacket(std::uint32_t header, std::uint32_t type, int streamSize,
                     const UID& destinationUid)
    : Packet(header, type, streamSize) {
    setDestination(destinationUid);
}

UidPacket::UidPacket(std::uint32_t header, std::uint32_t type, int streamSize,
                     const UID& destinationUid, const UID& sourceUid)
    : Packet(header, type, streamSize), destination(destinationUid), source(sourceUid) {}

UidPacket::UidPacket(const WireBytes& bytes, int layoutSize)
    : Packet(bytes, layoutSize < HEADER_SIZE ? HEADER_SIZE : layoutSize),
      destination(bytes.uid(4)),
      source(bytes.uid(12)) {}

void UidPacket::setUids(const UID& destinationUid, const UID& sourceUid) {
    destination = destinationUid;
    source = sourceUid;
}

void UidPacket::setDestination(const UID& destinationUid) {
    destination = destinationUid;
    source = UnitIdentity::systemUid();
}

void UidPacket::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    destination.getBytes(out + 4);
    source.getBytes(out + 12);
}
