#pragma once

#include <cstdint>

// Argument records of the board's ioctls, in the machine's own byte order:
// the driver reads and fills them in memory, they never go on a wire.
namespace platform {

// DI_IOCTL_GET_INFO: port counts and revisions of the board.
struct DiInfo {
    std::int32_t cipSidePorts;
    std::int32_t dovSidePorts;
    std::int32_t hardwareRevision;
    std::int32_t syncMuxFpgaRevision;
    std::int32_t dataMuxFpgaRevision;
    std::int32_t dataLinkFpgaRevision;
};

// DI_IOCTL_GET_PORT_STATE: is a cable plugged into one port.
struct DiPortState {
    std::int32_t index;   // port - 1 on the DOV side, port - 129 on the CIP side
    std::int32_t side;    // 1 CIP side, 0 DOV side
    std::int32_t result;  // filled by the driver: non-zero when a cable is present
};

// LED_IOCTL_SET.
struct LedStatus {
    std::int32_t index;
    std::int32_t status;
};

// FPGA_IOCTL_DEBUG_TRIGGER.
struct FpgaDebugTrigger {
    std::uint32_t word0;  // always 401
    std::uint32_t word1;  // always 2
    const std::uint16_t* code;
};

}  // namespace platform
