#pragma once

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
    explicit MonitoredQueue(int count = BufferQueue::DEFAULT_COUNT, int size = BufferQueue::DEFAULT_SLOT_SIZE);
    MonitoredQueue(const MonitoredQueue&) = delete;
    MonitoredQueue& operator=(const MonitoredQueue&) = delete;

    // 1 when queued whole; 0 when full, empty, longer than a slot or unlocked.
    int pushBuffer(const std::uint8_t* bytes, int length);
    // The length of the oldest buffer copied to out (which holds a slot); 0 when none.
    int popBuffer(std::uint8_t* out);
    int hasData();
    void reset();

    int slotSize() const { return static_cast<int>(queue_->slotSize()); }
    // Raised after every successful push; set before the queue is shared.
    void setWorkSignal(WorkSignal* signal) { signal_ = signal; }

private:
    std::unique_ptr<BufferQueue> queue_;
    std::unique_ptr<MutexObject> lock_;
    int hasData_ = 0;
    WorkSignal* signal_ = nullptr;
};
