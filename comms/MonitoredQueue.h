#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "comms/BufferQueue.h"
#include "comms/MutexObject.h"

class WorkSignal;

// A BufferQueue under its own lock, with a has-data flag: the link, network
// and communications threads hand each packet to each other as a copy
// through these.
class MonitoredQueue {
public:
    explicit MonitoredQueue(int count = BufferQueue::DEFAULT_COUNT,
                            int size = BufferQueue::DEFAULT_SLOT_SIZE);
    MonitoredQueue(const MonitoredQueue&) = delete;
    MonitoredQueue& operator=(const MonitoredQueue&) = delete;

    // 1 when queued whole; 0 when full, empty, longer than a slot or unlocked.
    int pushBuffer(const std::uint8_t* bytes, int length);
    // The length of the oldest buffer copied to out (which holds a slot); 0 when none.
    int popBuffer(std::uint8_t* out);
    // The same, the buffer staying first in the queue until dropOldest takes
    // it away: a consumer that cannot deliver it yet keeps its place ahead of
    // later ones. resets tells dropOldest which buffer was read.
    int peekBuffer(std::uint8_t* out, std::uint32_t& resets);
    // Takes away the oldest buffer, the one peeked with resets, unless the
    // queue was reset since: then that buffer is gone already and the oldest
    // is another. 1 when one was taken.
    int dropOldest(std::uint32_t resets);
    // Whether a buffer waits: read without the lock, for a consumer that
    // looks often (a link thread on every poll); what it then takes is
    // taken under the lock.
    int hasData() const { return hasData_.load(std::memory_order_relaxed); }
    void reset();

    int slotSize() const { return static_cast<int>(queue_->slotSize()); }
    // Raised after every successful push; set before the queue is shared.
    void setWorkSignal(WorkSignal* signal) { signal_ = signal; }

private:
    std::unique_ptr<BufferQueue> queue_;
    std::unique_ptr<MutexObject> lock_;
    // Written under the lock only.
    std::atomic<int> hasData_{0};
    // Resets so far: a buffer peeked before a reset is no longer in the queue.
    std::uint32_t resets_ = 0;
    WorkSignal* signal_ = nullptr;
};
