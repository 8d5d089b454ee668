#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "comms/ByteRing.h"

// A first-in first-out ring of fixed-size slots, each a ByteRing, all
// allocated when built. Not locked: its users serialise access.
class BufferQueue {
public:
    static constexpr std::uint32_t DEFAULT_COUNT = 64;
    static constexpr std::uint32_t DEFAULT_SLOT_SIZE = 256;

    explicit BufferQueue(std::uint32_t count = DEFAULT_COUNT,
                         std::uint32_t slotSize = DEFAULT_SLOT_SIZE);

    // 1 when the buffer was stored whole in one slot. A full queue, an empty
    // buffer and one longer than a slot are refused with 0, nothing stored.
    int push(const std::uint8_t* bytes, int length);
    // The length of the oldest buffer, copied to out (at least a slot); 0 when empty.
    int pop(std::uint8_t* out);
    // The same, the buffer staying in the queue.
    int peek(std::uint8_t* out) const;
    // Takes the oldest buffer away unread; 0 when empty.
    int drop();
    std::uint32_t count() const;
    void reset();

    std::uint32_t slotCount() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::uint32_t slotSize() const { return slotSize_; }
    std::uint32_t sizeAtRead() const { return slots_[read_]->count(); }
    std::uint8_t state() const { return state_; }

private:
    std::uint32_t slotSize_;
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
    std::uint8_t state_ = ByteRing::EMPTY;
    std::vector<std::unique_ptr<ByteRing>> slots_;
};
