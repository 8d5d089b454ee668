#pragma once

// The board's EEPROM node on the host: /dev/i2c1a is served by the EEPROM
// driver module over an M24C16 model whose image lives in the board root, so
// the application and the tools share its contents between runs. While one
// process holds the node open, the image file carries an advisory lock, so
// the driver's one-opener rule also holds between processes.
namespace sim::kernel {

inline constexpr const char* EEPROM_IMAGE = "/sim/m24c16.img";

// Registers /dev/i2c1a with the platform; the module loads at the first open.
void registerEepromNode();

}  // namespace sim::kernel
