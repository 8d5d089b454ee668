/*
 * Stores bytes in a circular array where write_ and read_ chase each other. Equal indexes can mean
 * full or empty, so each advance records in state_ which one it is, and count relies on that.
 */
#include "comms/ByteRing.h"

ByteRing::ByteRing(std::uint32_t size)
    : size_(size == 0 ? 1 : size), data_(new std::uint8_t[size_]()) {}

void ByteRing::advanceWrite() {
    write_ = write_ + 1 == size_ ? 0 : write_ + 1;
    state_ = write_ == read_ ? FULL : PARTLY_FILLED;
}

void ByteRing::advanceRead() {
    read_ = read_ + 1 == size_ ? 0 : read_ + 1;
    state_ = read_ == write_ ? EMPTY : PARTLY_FILLED;
}

int ByteRing::putByte(std::uint8_t b) {
    if (state_ == FULL) return 0;
    data_[write_] = b;
    advanceWrite();
    return 1;
}

int ByteRing::write(const std::uint8_t* bytes, int n) {
    int stored = 0;
    while (stored < n && putByte(bytes[stored]) == 1) ++stored;
    return stored;
}

std::uint8_t ByteRing::getByte() {
    if (state_ == EMPTY) return 0;
    std::uint8_t b = data_[read_];
    advanceRead();
    return b;
}

int ByteRing::readAll(std::uint8_t* out) {
    std::uint32_t n = count();
    // The count is taken before the loop because getByte lowers it.
    for (std::uint32_t i = 0; i < n; ++i) out[i] = getByte();
    return static_cast<int>(n);
}

int ByteRing::copyAll(std::uint8_t* out) const {
    const std::uint32_t n = count();
    // A separate cursor walks the ring, leaving read_ and state_ untouched.
    for (std::uint32_t i = 0, at = read_; i < n; ++i, at = at + 1 == size_ ? 0 : at + 1)
        out[i] = data_[at];
    return static_cast<int>(n);
}

std::uint32_t ByteRing::count() const {
    if (write_ == read_) return state_ == FULL ? size_ : 0;
    // With size 8, read_ at 6 and write_ at 2, the count is 8 - 6 + 2 = 4.
    return write_ > read_ ? write_ - read_ : size_ - read_ + write_;
}

void ByteRing::reset() {
    // The old bytes stay in the array but can no longer be read.
    write_ = read_ = 0;
    state_ = EMPTY;
}
