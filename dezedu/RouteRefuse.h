/*
 * Declares a route refusal of fixed size that carries two codes and the UIDs of both ends, and
 * RouteRefuseKel, which adds the dispatch.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// A route request refused, with the mode asked for and the reason.
class RouteRefuse : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x53;
    // A 20-byte header, one byte each for mode and reason and 8 bytes for each UID: 20 + 1 + 1 + 8
    // + 8 = 38. A field added to fields() needs this raised by its size.
    static constexpr int STREAM_SIZE = 38;

    RouteRefuse(const UID& destination, std::uint32_t mode, std::uint32_t reason, const UID& dovUid,
                const UID& cipUid);
    explicit RouteRefuse(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getMode() const { return mode; }
    std::uint32_t getReason() const { return reason; }
    const UID& getDovUid() const { return dovUid; }
    const UID& getCipUid() const { return cipUid; }
    void setMode(std::uint32_t value) { mode = value; }
    void setReason(std::uint32_t value) { reason = value; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setCipUid(const UID& value) { cipUid = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t mode;
    std::uint32_t reason;
    UID dovUid;
    UID cipUid;
};

class RouteRefuseKel : public RouteRefuse {
public:
    using RouteRefuse::RouteRefuse;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const RouteRefuse& message);
