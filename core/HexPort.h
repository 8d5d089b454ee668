#pragma once

#include <ostream>

// A port or index in the lines' hexadecimal form (upper case, no padding),
// leaving the stream's base as it was: `<< "0x" << HexPort{port}`.
struct HexPort {
    int value;
};

inline std::ostream& operator<<(std::ostream& os, HexPort port) {
    const std::ios_base::fmtflags flags = os.flags();
    os << std::uppercase << std::hex << port.value;
    os.flags(flags);
    return os;
}
