#pragma once

#include <atomic>
#include <cstdint>

// The mask that selects the parts of every message print, and whether a type
// code belongs to the message set (as the message catalogue says).
class DezeduPrintFilter {
public:
    enum Bits : std::uint32_t {
        HEADER = 1,
        DESTINATION = 2,
        SOURCE = 4,
        INFO = 8,
        ALL = 15,
    };

    static DezeduPrintFilter& instance();

    DezeduPrintFilter(const DezeduPrintFilter&) = delete;
    DezeduPrintFilter& operator=(const DezeduPrintFilter&) = delete;

    std::uint32_t getMask() const { return mask_.load(std::memory_order_relaxed); }
    // 0 silences every print.
    void setMask(std::uint32_t mask) { mask_.store(mask, std::memory_order_relaxed); }

    // 1 for the 118 codes of the message set, 0 for every other value.
    static int isTypeOn(std::uint32_t type);

private:
    DezeduPrintFilter() = default;

    std::atomic<std::uint32_t> mask_{ALL};
};
