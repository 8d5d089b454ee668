#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// Asks a unit for its link report. Byte 20 is reserved: sent as 0, not read.
class StatusRequest : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x46;
    static constexpr int STREAM_SIZE = 21;

    explicit StatusRequest(const UID& destination);
    explicit StatusRequest(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;
};

class StatusRequestKel : public StatusRequest {
public:
    using StatusRequest::StatusRequest;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const StatusRequest& message);
