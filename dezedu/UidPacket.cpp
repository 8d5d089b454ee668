/*
 * Puts the destination and source UIDs between the basic packet header and the payload, for
 * reading and writing.
 */
#include "dezedu/UidPacket.h"

#include "dezedu/UnitIdentity.h"

UidPacket::UidPacket(std::uint32_t header, std::uint32_t type, int streamSize,
                     const UID& destinationUid)
    : Packet(header, type, streamSize) {
    // Also sets the source.
    setDestination(destinationUid);
}

UidPacket::UidPacket(std::uint32_t header, std::uint32_t type, int streamSize,
                     const UID& destinationUid, const UID& sourceUid)
    : Packet(header, type, streamSize), destination(destinationUid), source(sourceUid) {}

UidPacket::UidPacket(const WireBytes& bytes, int layoutSize)
    : Packet(bytes, layoutSize < HEADER_SIZE ? HEADER_SIZE : layoutSize) {
    // Qualified because this class's own payload() starts after the UIDs.
    Packet::payload(bytes).uid(destination).uid(source);
}

void UidPacket::setUids(const UID& destinationUid, const UID& sourceUid) {
    destination = destinationUid;
    source = sourceUid;
}

void UidPacket::setDestination(const UID& destinationUid) {
    destination = destinationUid;
    // Replaces any source set earlier; setUids() keeps a chosen one.
    source = UnitIdentity::systemUid();
}

WireWriter UidPacket::writeHeader(std::uint8_t* out) const {
    WireWriter wire = Packet::writeHeader(out);
    wire.uid(destination).uid(source);
    // The writer returned stands at byte 20, ready for the payload.
    return wire;
}
