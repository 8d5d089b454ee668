#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// A user station asks for a path to a computer: destination the CIP, source
// the DOV, with the access modes wanted for keyboard/mouse and video.
class RouteRequest : public BytePairPacket {
public:
    static constexpr std::uint32_t TYPE = 0x50;

    RouteRequest(const UID& destination, const UID& source, std::uint32_t keymse,
                 std::uint32_t video)
        : BytePairPacket(TYPE, destination, source, keymse, video) {}
    RouteRequest(const UID& destination, std::uint32_t keymse, std::uint32_t video)
        : BytePairPacket(TYPE, destination, keymse, video) {}
    explicit RouteRequest(const WireBytes& bytes) : BytePairPacket(bytes) {}

    std::uint32_t getKeymse() const { return first; }
    std::uint32_t getVideo() const { return second; }
    void setKeymse(std::uint32_t value) { first = value; }
    void setVideo(std::uint32_t value) { second = value; }
};

class RouteRequestKel : public RouteRequest {
public:
    using RouteRequest::RouteRequest;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const RouteRequest& message);
