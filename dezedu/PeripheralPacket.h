#pragma once

#include "dezedu/Packet.h"

// The keyboard, mouse, PS/2, power and tone messages without addresses whose
// payload is none, one or two single bytes (at 4 and 5).
class PeripheralPacket : public Packet {
public:
    int getStreamSize() const override { return HEADER_SIZE + payloadSize; }
    void toStream(std::uint8_t* out) const override;

protected:
    PeripheralPacket(std::uint32_t type, int payloadSize, std::uint32_t first = 0,
                     std::uint32_t second = 0);
    PeripheralPacket(const WireBytes& bytes, int payloadSize);

    std::uint32_t first = 0;
    std::uint32_t second = 0;

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    int payloadSize;
};
