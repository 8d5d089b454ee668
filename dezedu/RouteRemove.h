/*
 * Declares the message that names a route by its two UIDs, and RouteRemoveKel, which is the same
 * message with a process() that dispatches it.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// The route of a user station to a computer is to be taken down.
class RouteRemove : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x56;
    // 20 header bytes and two UIDs of 8: 20 + 8 + 8 = 36. The reading constructor passes this size
    // to UidPacket together with the bytes.
    static constexpr int STREAM_SIZE = 36;

    RouteRemove(const UID& destination, const UID& dovUid, const UID& cipUid);
    explicit RouteRemove(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UID& getDovUid() const { return dovUid; }
    const UID& getCipUid() const { return cipUid; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setCipUid(const UID& value) { cipUid = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UID dovUid;
    UID cipUid;
};

class RouteRemoveKel : public RouteRemove {
public:
    using RouteRemove::RouteRemove;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const RouteRemove& message);
