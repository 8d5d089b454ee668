#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "sim/kernel/ChipImage.h"
#include "sim/kernel/I2cBus.h"

namespace sim::kernel {

// An M24C16 serial EEPROM: 2048 bytes in eight blocks of 256, the block number
// in the low three bits of the chip address (0x50 to 0x57). One address
// counter for the whole array: a write transfer sets it from the block and the
// word address, each data byte advances it within its 16-byte page, and each
// current-address read returns the byte under it and advances it across the
// whole array. After a write transfer with data the chip is busy for its
// write cycle, on the kernel's virtual clock, and acknowledges nothing.
class M24c16 : public I2cChip, public ChipImage {
public:
    static constexpr std::size_t SIZE = 2048;
    static constexpr std::uint8_t FIRST_ADDRESS = 0x50;
    static constexpr unsigned ADDRESSES = 8;
    static constexpr std::size_t PAGE = 16;
    static constexpr std::uint64_t WRITE_CYCLE_MICROS = 5000;

    // A new chip is erased: every byte 0xFF.
    M24c16();

    bool write(std::uint8_t chipAddress, std::optional<std::uint8_t> wordAddress,
               const std::uint8_t* data, std::size_t length) override;
    int readByte(std::uint8_t chipAddress) override;

    // Faults: a chip that acknowledges nothing, and one whose write cycles never end.
    void setAbsent(bool absent);
    void setWriteNeverFinishes(bool never);

    std::uint8_t at(std::size_t offset) const;
    void set(std::size_t offset, std::uint8_t value);
    std::array<std::uint8_t, SIZE> contents() const;
    void setContents(const std::array<std::uint8_t, SIZE>& bytes);
    std::uint16_t addressCounter() const;

    // Bytes stored by write transfers, in all and at one offset.
    unsigned byteWrites() const;
    unsigned byteWritesAt(std::size_t offset) const;

    // The image as a file of 2048 bytes; a file that does not exist or is
    // short leaves the missing bytes erased. False (errno set) on a failure.
    bool load(int fd) override;
    bool save(int fd) const override;

private:
    bool busy() const;

    mutable std::mutex lock_;
    std::array<std::uint8_t, SIZE> bytes_;
    std::array<unsigned, SIZE> writes_{};
    unsigned totalWrites_ = 0;
    std::uint16_t counter_ = 0;
    std::uint64_t busyUntil_ = 0;
    bool absent_ = false;
    bool neverFinishes_ = false;
};

}  // namespace sim::kernel
