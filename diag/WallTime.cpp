/*
 * Streams the current system time, split into whole seconds and the microseconds left over.
 */
#include "diag/WallTime.h"

#include <chrono>

std::ostream& operator<<(std::ostream& os, WallTime) {
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    const auto whole = duration_cast<seconds>(sinceEpoch);
    // Saved before std::dec, so a hexadecimal caller gets its base back.
    const std::ios_base::fmtflags flags = os.flags();
    os << std::dec << " Time [" << whole.count() << "."
       << duration_cast<microseconds>(sinceEpoch - whole).count() << "]";
    os.flags(flags);
    return os;
}
