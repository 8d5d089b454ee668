#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The fields of a message are read and written in wire order, one after the
// other, by a WireReader and a WireWriter whose operations have the same names
// and the same sizes, so no field has an offset of its own. A layout of fixed
// fields is one list of calls that either of them runs (a message's `fields`:
// the reader fills the message, the writer takes from a const one); where a
// count comes from the message, its reader and writer mirror each other.

// Reads fields one after the other from a position on. Reads are bounded as
// WireBytes' are: a field that lies beyond the end reads as zero bytes, and
// the position still moves past it.
class WireReader {
public:
    explicit WireReader(const WireBytes& bytes, int position = 0)
        : bytes_(bytes), position_(position) {}

    int position() const { return position_; }
    // The bytes from the position to the end; 0 once the position is past it.
    int remaining() const { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
    // How many whole entries of `entrySize` bytes remain.
    int entries(int entrySize) const { return remaining() / entrySize; }

    // One byte into a field of any integer width.
    template <class Field>
    WireReader& byte(Field& field) {
        field = static_cast<Field>(bytes_.at(next(1)));
        return *this;
    }
    // A boolean byte: 1 for any non-zero value.
    WireReader& flag(std::uint32_t& field) {
        field = bytes_.flag(next(1));
        return *this;
    }
    // A 16-bit number, high byte first.
    WireReader& word16(std::uint32_t& field) {
        const int at = next(2);
        field = static_cast<std::uint32_t>(bytes_.at(at)) << 8 | bytes_.at(at + 1);
        return *this;
    }
    WireReader& uid(UID& field) {
        field = bytes_.uid(next(UID::WIRE_SIZE));
        return *this;
    }
    WireReader& name(UnicodeString& field) {
        field = bytes_.name(next(UnicodeString::WIRE_SIZE));
        return *this;
    }
    WireReader& link(Link& field) {
        field = bytes_.link(next(Link::WIRE_SIZE));
        return *this;
    }
    WireReader& route(Route& field) {
        field = bytes_.route(next(Route::WIRE_SIZE));
        return *this;
    }
    // A run of a fixed number of bytes, as they are.
    template <std::size_t N>
    WireReader& raw(std::array<std::uint8_t, N>& field) {
        const int at = next(static_cast<int>(N));
        for (std::size_t i = 0; i < N; ++i) field[i] = bytes_.at(at + static_cast<int>(i));
        return *this;
    }
    // A run of `count` bytes, cut to those that remain, one element each; the
    // field holds exactly the bytes read.
    template <class Element>
    WireReader& raw(std::vector<Element>& field, int count) {
        const int kept = std::max(0, std::min(count, remaining()));
        const int at = next(kept);
        field.clear();
        for (int i = 0; i < kept; ++i) field.push_back(static_cast<Element>(bytes_.at(at + i)));
        return *this;
    }
    // Bytes a receiver does not read.
    WireReader& reserved(int count) {
        next(count);
        return *this;
    }

private:
    int next(int count) {
        const int at = position_;
        position_ += count;
        return at;
    }

    WireBytes bytes_;
    int position_;
};

// Writes fields one after the other into a buffer of `size` bytes from a
// position on, each as WireReader reads it. A byte that would lie beyond the
// size is not written (a layout longer than its message cannot overrun the
// buffer); the position still moves past it.
class WireWriter {
public:
    WireWriter(std::uint8_t* out, int size, int position = 0)
        : out_(out), size_(size), position_(position) {}

    int position() const { return position_; }

    // The low 8 bits of the value.
    WireWriter& byte(std::uint32_t value) {
        const int at = position_++;
        if (at >= 0 && at < size_) out_[at] = static_cast<std::uint8_t>(value);
        return *this;
    }
    // 1 for any non-zero value, else 0.
    WireWriter& flag(std::uint32_t value) { return byte(value != 0 ? 1 : 0); }
    // A 16-bit number, high byte first.
    WireWriter& word16(std::uint32_t value) { return byte(value >> 8).byte(value); }
    WireWriter& uid(const UID& field) { return wire<UID::WIRE_SIZE>(field); }
    WireWriter& name(const UnicodeString& field) { return wire<UnicodeString::WIRE_SIZE>(field); }
    WireWriter& link(const Link& field) { return wire<Link::WIRE_SIZE>(field); }
    WireWriter& route(const Route& field) { return wire<Route::WIRE_SIZE>(field); }
    template <std::size_t N>
    WireWriter& raw(const std::array<std::uint8_t, N>& field) {
        for (std::uint8_t value : field) byte(value);
        return *this;
    }
    // Each element as one byte (its low 8 bits).
    template <class Element>
    WireWriter& raw(const std::vector<Element>& field) {
        for (const Element& value : field) byte(static_cast<std::uint32_t>(value));
        return *this;
    }
    // Bytes a receiver does not read: sent as 0.
    WireWriter& reserved(int count) {
        for (int i = 0; i < count; ++i) byte(0);
        return *this;
    }

private:
    // A value type's own wire form of N bytes.
    template <std::size_t N, class Value>
    WireWriter& wire(const Value& value) {
        std::array<std::uint8_t, N> bytes{};
        value.getBytes(bytes.data());
        return raw(bytes);
    }

    std::uint8_t* out_;
    int size_;
    int position_;
};
