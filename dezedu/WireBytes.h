#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dezedu/Link.h"
#include "dezedu/Route.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// A received message: its bytes and how many there are. Every read is bounded
// by that size; a byte beyond it reads as 0, so a short or over-counted
// message can never make a reader run off the end of the buffer.
class WireBytes {
public:
    WireBytes(const std::uint8_t* data, int size)
        : data_(data), size_(data != nullptr && size > 0 ? size : 0) {}

    int size() const { return size_; }
    bool holds(int offset, int count) const {
        return offset >= 0 && count >= 0 && offset <= size_ - count;
    }

    // How many whole entries of `entrySize` bytes follow `offset`.
    int entries(int offset, int entrySize) const {
        return offset < size_ ? (size_ - offset) / entrySize : 0;
    }

    std::uint8_t at(int offset) const { return offset >= 0 && offset < size_ ? data_[offset] : 0; }
    // A boolean byte: any non-zero value reads as 1.
    std::uint32_t flag(int offset) const { return at(offset) != 0 ? 1 : 0; }
    UID uid(int offset) const { return UID(copy<UID::WIRE_SIZE>(offset).data()); }
    UnicodeString name(int offset) const {
        return UnicodeString(copy<UnicodeString::WIRE_SIZE>(offset).data());
    }
    Link link(int offset) const { return Link(copy<Link::WIRE_SIZE>(offset).data()); }
    Route route(int offset) const { return Route(copy<Route::WIRE_SIZE>(offset).data()); }

private:
    template <std::size_t N>
    std::array<std::uint8_t, N> copy(int offset) const {
        std::array<std::uint8_t, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = at(offset + static_cast<int>(i));
        return out;
    }

    const std::uint8_t* data_;
    int size_;
};
