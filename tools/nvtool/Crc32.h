#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of IEEE 802.3 (reflected, initial value and result inverted, as
// zlib computes it), byte by byte from a 256-entry table.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length);
