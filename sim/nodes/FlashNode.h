#pragma once

#include <memory>

#include "sim/kernel/IntelFlash.h"

// The board's flash node on the host: /dev/fl is served by the flash driver
// (with the CFI query module) over the board's Intel flash bank, whose 8 MB
// image lives in the board root. The bank maps the image at its first open
// (again after the board root changes) and writes every program and erase
// through to it.
namespace sim::kernel {

inline constexpr const char* FLASH_NODE = "/dev/fl";
inline constexpr const char* FLASH_IMAGE = "/sim/flash.img";

// Registers /dev/fl with the platform; the modules load at the first open.
void registerFlashNode();

// The flash bank behind /dev/fl in this process, made at its first use: tests
// count its operations and cut its power.
std::shared_ptr<IntelFlash> boardFlash();

// Turns the board's flash off and on: unloads the modules and drops the bank,
// so the next open of /dev/fl loads them again over a fresh bank (powered,
// idle, counters at zero) on the image file as the chips left it. False, with
// nothing done, while /dev/fl is open.
bool restartBoardFlash();

}  // namespace sim::kernel
