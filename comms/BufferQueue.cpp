/*
 * Queues whole buffers by moving two indexes round a fixed set of slots. push fills the slot at
 * write_ and pop, peek and drop work on the one at read_; state_ tells full from empty when the
 * indexes meet.
 */
#include "comms/BufferQueue.h"

BufferQueue::BufferQueue(std::uint32_t count, std::uint32_t slotSize)
    : slotSize_(slotSize == 0 ? 1 : slotSize) {
    if (count == 0) count = 1;
    slots_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        slots_.push_back(std::make_unique<ByteRing>(slotSize_));
}

int BufferQueue::push(const std::uint8_t* bytes, int length) {
    if (state_ == ByteRing::FULL || length <= 0 || static_cast<std::uint32_t>(length) > slotSize_)
        return 0;
    // The slot is empty here, because pop and drop both empty it before moving on, so a buffer
    // that passed the length test fits whole.
    slots_[write_]->write(bytes, length);
    write_ = write_ + 1 == slotCount() ? 0 : write_ + 1;
    state_ = write_ == read_ ? ByteRing::FULL : ByteRing::PARTLY_FILLED;
    return 1;
}

int BufferQueue::pop(std::uint8_t* out) {
    if (state_ == ByteRing::EMPTY) return 0;
    int n = slots_[read_]->readAll(out);
    read_ = read_ + 1 == slotCount() ? 0 : read_ + 1;
    state_ = read_ == write_ ? ByteRing::EMPTY : ByteRing::PARTLY_FILLED;
    return n;
}

int BufferQueue::peek(std::uint8_t* out) const {
    return state_ == ByteRing::EMPTY ? 0 : slots_[read_]->copyAll(out);
}

int BufferQueue::drop() {
    if (state_ == ByteRing::EMPTY) return 0;
    slots_[read_]->reset();
    read_ = read_ + 1 == slotCount() ? 0 : read_ + 1;
    state_ = read_ == write_ ? ByteRing::EMPTY : ByteRing::PARTLY_FILLED;
    return 1;
}

std::uint32_t BufferQueue::count() const {
    if (write_ == read_) return state_ == ByteRing::FULL ? slotCount() : 0;
    // With 4 slots, read_ at 3 and write_ at 1, the count is 4 - 3 + 1 = 2.
    return write_ > read_ ? write_ - read_ : slotCount() - read_ + write_;
}

void BufferQueue::reset() {
    write_ = read_ = 0;
    state_ = ByteRing::EMPTY;
    for (auto& slot : slots_) slot->reset();
}
