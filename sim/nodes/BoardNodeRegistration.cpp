#include "sim/nodes/EepromNode.h"
#include "sim/nodes/FlashNode.h"

// Linked into the host build of the programs that use the board's flash and
// EEPROM, so that /dev/fl and /dev/i2c1a exist before their main runs.
namespace {

const bool registered = (sim::kernel::registerEepromNode(), sim::kernel::registerFlashNode(), true);

}  // namespace
