/*
 * Answers reads of a temperature sensor out of one 16-bit register that tests set, all under one
 * mutex, until the chip is marked absent.
 */
#include "sim/kernel/Lm77.h"

#include <cerrno>

namespace sim::kernel {

bool Lm77::write(std::uint8_t, std::optional<std::uint8_t>, const std::uint8_t*, std::size_t) {
    std::lock_guard<std::mutex> guard(lock_);
    return !absent_;
}

int Lm77::readByte(std::uint8_t chipAddress) {
    std::uint8_t byte = 0;
    // The lock is left to read, since a std::mutex must not be locked twice by one thread.
    return read(chipAddress, &byte, 1) ? byte : -EIO;
}

bool Lm77::read(std::uint8_t, std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (absent_) return false;
    ++reads_;
    for (std::size_t i = 0; i < length; ++i) {
        // A register of 0x1234 read for 3 bytes gives 12, 34, 12.
        data[i] = static_cast<std::uint8_t>(i % 2 == 0 ? register_ >> 8 : register_);
    }
    return true;
}

void Lm77::setRegister(std::uint16_t raw) {
    std::lock_guard<std::mutex> guard(lock_);
    register_ = raw;
}

void Lm77::setAbsent(bool absent) {
    std::lock_guard<std::mutex> guard(lock_);
    absent_ = absent;
}

unsigned Lm77::reads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reads_;
}

}  // namespace sim::kernel
