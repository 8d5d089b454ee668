#pragma once

#include <cstdint>

// Reports a receive error of a link to the FPGA's debug facility
// (/dev/fpga). Nothing happens without the node; a report the node refuses
// gets a line on standard output, whatever the switches.
void writeDebugTrigger(std::uint16_t code);
