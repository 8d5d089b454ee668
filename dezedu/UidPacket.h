#pragma once

#include "dezedu/Packet.h"
#include "dezedu/UID.h"

// A message addressed from one device to another: bytes 4 to 11 are the
// destination UID and 12 to 19 the source UID.
class UidPacket : public Packet {
public:
    static constexpr int HEADER_SIZE = 20;

    const UID& getDestination() const { return destination; }
    const UID& getSource() const { return source; }
    void setUids(const UID& destinationUid, const UID& sourceUid);
    // The source becomes the unit's own UID as it is at this moment.
    void setDestination(const UID& destinationUid);

protected:
    UidPacket(std::uint32_t header, std::uint32_t type, int streamSize, const UID& destinationUid);
    UidPacket(std::uint32_t header, std::uint32_t type, int streamSize, const UID& destinationUid,
              const UID& sourceUid);
    UidPacket(const WireBytes& bytes, int layoutSize);

    // The payload after the UIDs: see Packet.
    static WireReader payload(const WireBytes& bytes) { return WireReader(bytes, HEADER_SIZE); }
    WireWriter writeHeader(std::uint8_t* out) const;

private:
    UID destination;
    UID source;
};
