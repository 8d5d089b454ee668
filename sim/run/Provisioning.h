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
// blank flash image and the upload folder. What is there already is kept, so
// the unit keeps its identity and users between runs; only the debug
// switches, when the description names them, are written at every start, and
// so are the stand-ins for the board's programs: the clean-up command, the
// flash programmer (it programs the kernel and ramdisk it finds in the upload
// folder, see UploadFolder.h, or fails as there is nothing to program; a
// status in flash-status in the root is its exit status instead) and the
// reboot (it writes reboot-requested in the root and ends the unit with
// SIGTERM). False, with `error` saying what failed, when a part cannot be
// made.
bool provisionBoardRoot(const BoardDescription& description, std::string& error);

}  // namespace sim::run
