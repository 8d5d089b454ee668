#include "sim/kernel/EepromNode.h"

// Linked into the host build of the programs that use the EEPROM, so that
// /dev/i2c1a exists before their main runs.
namespace {

const bool registered = (sim::kernel::registerEepromNode(), true);

}  // namespace
