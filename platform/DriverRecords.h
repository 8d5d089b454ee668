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

// The matrix requests (MS_IOCTL_*): one input and the output it is switched
// to. Fields that are not inputs of a request are 0.
struct SwitchSettings {
    std::int32_t cipIndex;  // output port - 129
    std::int32_t dovIndex;  // input port - 1
    std::int32_t settings;  // VIDEO_ONLY or VIDEO_AND_POD; 0 for an input not switched
};
constexpr std::int32_t VIDEO_ONLY = 1;
constexpr std::int32_t VIDEO_AND_POD = 7;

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
