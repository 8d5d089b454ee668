#pragma once

#include <cstdint>

// Where every received packet goes after the commissioning filter: the packet
// factory, which forwards it or builds and processes its message.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void createPacket(int length, int port, const std::uint8_t* bytes) = 0;
};
