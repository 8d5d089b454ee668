#pragma once

#include <cstdint>
#include <mutex>

#include "sim/kernel/I2cBus.h"

namespace sim::kernel {

// An LM77 temperature sensor with its register pointer on the temperature
// register: every read transfer returns that register, high byte first
// (the temperature in half degrees in bits 3 to 15, status in bits 0 to 2).
class Lm77 : public I2cChip {
public:
    static constexpr std::uint8_t ADDRESS = 0x48;

    bool write(std::uint8_t chipAddress, std::optional<std::uint8_t> wordAddress,
               const std::uint8_t* data, std::size_t length) override;
    int readByte(std::uint8_t chipAddress) override;
    bool read(std::uint8_t chipAddress, std::uint8_t* data, std::size_t length) override;

    void setRegister(std::uint16_t raw);
    void setAbsent(bool absent);
    // Read transfers answered so far.
    unsigned reads() const;

private:
    mutable std::mutex lock_;
    std::uint16_t register_ = 0;
    bool absent_ = false;
    unsigned reads_ = 0;
};

}  // namespace sim::kernel
