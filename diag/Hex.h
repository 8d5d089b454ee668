#pragma once

#include <ostream>
#include <type_traits>

// A number in the lines' hexadecimal form (upper case, no padding), leaving
// the stream's base as it was: `<< "0x" << Hex{port}`. A port, a byte or a
// size alike; a negative number shows as its unsigned 32-bit value.
struct Hex {
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    constexpr explicit Hex(Integer number) : value(static_cast<unsigned>(number)) {}

    unsigned value;
};

inline std::ostream& operator<<(std::ostream& os, Hex number) {
    const std::ios_base::fmtflags flags = os.flags();
    os << std::uppercase << std::hex << number.value;
    os.flags(flags);
    return os;
}
