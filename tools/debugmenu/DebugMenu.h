#pragma once

#include <istream>
#include <ostream>

// The debug-switch console: turns the application's debug switches on one by
// one, or clears them all, in the EEPROM's debug-switch record, taking the
// selections from `in`. Returns the exit status: 0 after 99 or the end of the
// input, 1 after a failure (reported on `out`, the system's error on stderr).
int debugmenuMain(std::istream& in, std::ostream& out);
