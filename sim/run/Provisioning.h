#pragma once

#include <string>

#include "dezedu/UID.h"
#include "sim/run/BoardDescription.h"

namespace sim::run {

// The unit's own UID on a fresh board: family 1, site 10, made in 2026,
// its unit number in the rack as serial number (000001 alone), a KEL 64x16.
UID provisionedUnitUid(int unit = 1);

// Gives a board root what the unit expects of a board, where it is missing:
// the EEPROM's identity record (a valid KEL UID, the description's name and
// configuration digits) when the record holds no UID, /etc/SysInfo.txt, a
// blank flash image, the upload folder, and stand-ins for the clean-up
// command, the flash programmer (its exit status from flash-status in the
// root, 0 without) and the reboot (it writes reboot-requested in the root and
// ends the unit with SIGTERM). What is there already is kept, so the
// unit keeps its identity and users between runs; only the debug switches,
// when the description names them, are written at every start. False, with
// `error` saying what failed, when a part cannot be made.
bool provisionBoardRoot(const BoardDescription& description, std::string& error);

}  // namespace sim::run
