/*
 * Checks a type code against a fixed array of ranges, both ends of each included.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// An inclusive range of type codes.
struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

template <std::size_t N>
bool inRanges(const CodeRange (&ranges)[N], std::uint32_t code) {
    for (const CodeRange& range : ranges) {
        if (code >= range.first && code <= range.last) return true;
    }
    return false;
}
