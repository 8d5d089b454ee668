#pragma once

#include "dezedu/UidPacket.h"

// The UID messages whose payload is two single bytes, at 20 and 21.
class BytePairPacket : public UidPacket {
public:
    static constexpr int STREAM_SIZE = 22;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

protected:
    BytePairPacket(std::uint32_t type, const UID& destination, std::uint32_t first,
                   std::uint32_t second);
    explicit BytePairPacket(const WireBytes& bytes);

    std::uint32_t first;
    std::uint32_t second;
};
