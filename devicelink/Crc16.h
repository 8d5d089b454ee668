#pragma once

#include <cstdint>

#include "devicelink/Checksum.h"
#include "foundation/Object.h"

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final XOR. One table look-up per byte; the table is
// shared by every instance.
class Crc16 : public Object, public Checksum {
public:
    static constexpr int POLYNOMIAL = 0x1021;
    static constexpr int INITIAL_VALUE = 0;

    void update(const Ubyte* bytes, int count) override;
    void reset() override { value_ = INITIAL_VALUE; }
    int getValue() const override { return value_; }

    // The value after one more byte.
    static std::uint16_t step(std::uint16_t value, Ubyte b);
    // The shared table, built on the first call by whichever thread comes
    // first while the others wait for it.
    static const std::uint16_t* createTable();

private:
    std::uint16_t value_ = INITIAL_VALUE;
};
