#pragma once

#include <cstdint>

#include "comms/PacketSink.h"

// Lets every received packet through to the packet factory, except while the
// unit is being commissioned: then only the message types that the catalogue
// marks for commissioning pass.
// Used on the communications thread only.
class DezeduFactoryFilter {
public:
    enum Mode { NORMAL = 0, COMMISSIONING = 1 };

    static DezeduFactoryFilter& instance();

    DezeduFactoryFilter(const DezeduFactoryFilter&) = delete;
    DezeduFactoryFilter& operator=(const DezeduFactoryFilter&) = delete;

    // 1 for 0 or 1, which become the mode; any other value is refused with 0.
    int setOperatingMode(int mode);
    int getOperatingMode() const { return mode_; }
    void createPacket(int length, int port, const std::uint8_t* bytes);

    // The packet factory the filter hands packets to.
    void setFactory(PacketSink* factory) { factory_ = factory; }

    static bool allowedWhileCommissioning(std::uint8_t typeCode);

private:
    DezeduFactoryFilter() = default;

    int mode_ = NORMAL;
    PacketSink* factory_ = nullptr;
};
