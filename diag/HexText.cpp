/*
 * Formats bytes as hexadecimal, widening each to unsigned so it prints as a number.
 */
#include "diag/HexText.h"

#include <sstream>

std::string hexText(const std::uint8_t* bytes, std::size_t n) {
    std::ostringstream text;
    text << std::hex << std::uppercase;
    for (std::size_t i = 0; i < n; ++i) text << ' ' << static_cast<unsigned>(bytes[i]);
    return text.str();
}
