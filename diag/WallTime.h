#pragma once

#include <ostream>

// The wall-clock time as the message traces stamp it: " Time [" seconds "."
// microseconds "]", both decimal, the stream's base left as it was.
struct WallTime {};

std::ostream& operator<<(std::ostream& os, WallTime);
