#pragma once

#include <cstdint>
#include <memory>

// A ring of bytes of fixed size, allocated when built. Not locked: its users
// serialise access.
class ByteRing {
public:
    enum State : std::uint8_t { EMPTY = 1, FULL = 2, PARTLY_FILLED = 3 };
    static constexpr std::uint32_t DEFAULT_SIZE = 256;

    explicit ByteRing(std::uint32_t size = DEFAULT_SIZE);

    // 1 when stored, 0 when full.
    int putByte(std::uint8_t b);
    // The number of bytes stored, up to the free space.
    int write(const std::uint8_t* bytes, int n);
    // The oldest byte; 0 (and no change) when empty, so test count() first.
    std::uint8_t getByte();
    // Copies every stored byte out in order and empties the ring.
    int readAll(std::uint8_t* out);
    // Copies every stored byte out in order and keeps them.
    int copyAll(std::uint8_t* out) const;
    std::uint32_t count() const;
    void reset();

    std::uint32_t size() const { return size_; }
    std::uint8_t state() const { return state_; }

private:
    void advanceWrite();
    void advanceRead();

    std::uint32_t size_;
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
    std::uint8_t state_ = EMPTY;
    std::unique_ptr<std::uint8_t[]> data_;
};
