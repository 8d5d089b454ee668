/*
 * Stores the bytes of write transfers and hands them back one at a time through a shared address
 * counter. A write sets the counter, moves it within one page and starts the busy time; until the
 * virtual clock reaches its end, further transfers are refused. Access by offset bypasses the
 * counter, the busy time and the write counts.
 */
#include "sim/kernel/M24c16.h"

#include <cerrno>
#include <limits>

#include "sim/kernel/Kernel.h"

namespace sim::kernel {

M24c16::M24c16() {
    bytes_.fill(0xFF);
}

// Takes no lock itself, so the caller must hold lock_.
bool M24c16::busy() const {
    return absent_ || nowMicros() < busyUntil_;
}

bool M24c16::write(std::uint8_t chipAddress, std::optional<std::uint8_t> wordAddress,
                   const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (busy()) return false;
    // Without data this only asks whether the chip is ready, and the counter stays put.
    if (!wordAddress) return length == 0;  // the chip takes no data without its address
    // Chip address 0x53 with word address 0x10 gives offset 0x310.
    counter_ = static_cast<std::uint16_t>((chipAddress & 0x07) << 8 | *wordAddress);
    for (std::size_t i = 0; i < length; ++i) {
        bytes_[counter_] = data[i];
        ++writes_[counter_];
        ++totalWrites_;
        std::uint16_t pageStart = counter_ & ~(PAGE - 1);
        // After offset 0x1F comes 0x10, so a write past the page end overwrites the start of that
        // page.
        counter_ = static_cast<std::uint16_t>(pageStart | ((counter_ + 1) & (PAGE - 1)));
    }
    if (length > 0) {
        // The fault is looked at only here, so clearing it later does not end a cycle already
        // begun.
        busyUntil_ = neverFinishes_ ? std::numeric_limits<std::uint64_t>::max()
                                    : nowMicros() + WRITE_CYCLE_MICROS;
    }
    return true;
}

int M24c16::readByte(std::uint8_t) {
    std::lock_guard<std::mutex> guard(lock_);
    if (busy()) return -EIO;
    std::uint8_t value = bytes_[counter_];
    counter_ = static_cast<std::uint16_t>((counter_ + 1) % SIZE);
    return value;
}

void M24c16::setAbsent(bool absent) {
    std::lock_guard<std::mutex> guard(lock_);
    absent_ = absent;
}

void M24c16::setWriteNeverFinishes(bool never) {
    std::lock_guard<std::mutex> guard(lock_);
    neverFinishes_ = never;
}

std::uint8_t M24c16::at(std::size_t offset) const {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_.at(offset);
}

void M24c16::set(std::size_t offset, std::uint8_t value) {
    std::lock_guard<std::mutex> guard(lock_);
    bytes_.at(offset) = value;
}

std::array<std::uint8_t, M24c16::SIZE> M24c16::contents() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_;
}

void M24c16::setContents(const std::array<std::uint8_t, SIZE>& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    bytes_ = bytes;
}

std::uint16_t M24c16::addressCounter() const {
    std::lock_guard<std::mutex> guard(lock_);
    return counter_;
}

unsigned M24c16::byteWrites() const {
    std::lock_guard<std::mutex> guard(lock_);
    return totalWrites_;
}

unsigned M24c16::byteWritesAt(std::size_t offset) const {
    std::lock_guard<std::mutex> guard(lock_);
    return writes_.at(offset);
}

bool M24c16::load(int fd) {
    std::array<std::uint8_t, SIZE> image;
    // On failure the chip keeps its old bytes.
    if (!readImage(fd, image.data(), SIZE)) return false;
    setContents(image);
    return true;
}

bool M24c16::save(int fd) const {
    // Working from a copy keeps lock_ free while the file is written.
    std::array<std::uint8_t, SIZE> image = contents();
    return writeImage(fd, image.data(), SIZE);
}

}  // namespace sim::kernel
