#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// A user station asks for a path to a computer: destination the CIP, source
// the DOV, with the access modes wanted for keyboard/mouse and video.
class RouteRequest : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x50;
    static constexpr int STREAM_SIZE = 22;

    RouteRequest(const UID& destination, const UID& source, std::uint32_t keymse,
                 std::uint32_t video);
    RouteRequest(const UID& destination, std::uint32_t keymse, std::uint32_t video);
    explicit RouteRequest(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getKeymse() const { return keymse; }
    std::uint32_t getVideo() const { return video; }
    void setKeymse(std::uint32_t value) { keymse = value; }
    void setVideo(std::uint32_t value) { video = value; }

private:
    std::uint32_t keymse;
    std::uint32_t video;
};

class RouteRequestKel : public RouteRequest {
public:
    using RouteRequest::RouteRequest;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const RouteRequest& message);
