#pragma once

// The board's flash node on the host: /dev/fl is served by the flash driver
// (with the CFI query module) over the board's Intel flash bank, whose 8 MB
// image lives in the board root and is saved when the node is closed.
namespace sim::kernel {

inline constexpr const char* FLASH_NODE = "/dev/fl";
inline constexpr const char* FLASH_IMAGE = "/sim/flash.img";

// Registers /dev/fl with the platform; the modules load at the first open.
void registerFlashNode();

}  // namespace sim::kernel
