#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Each byte as a blank and upper-case hexadecimal without leading zero: the
// form of the network transports' dumps.
std::string hexText(const std::uint8_t* bytes, std::size_t n);
