/*
 * Hands byte buffers from producer to consumer threads, oldest first. Each operation takes the
 * lock, works on the inner queue and then brings the has-data flag into line with what is left, so
 * that hasData can answer without locking. A consumer either pops, or peeks and drops later, and
 * then the reset count ties the two calls together.
 */
#include "comms/MonitoredQueue.h"

#include "comms/WorkSignal.h"
#include "diag/DebugLog.h"

// A count or size below 1 becomes 1 before the conversion to unsigned, where -1 would turn into
// 4294967295.
MonitoredQueue::MonitoredQueue(int count, int size)
    : queue_(std::make_unique<BufferQueue>(count < 1 ? 1u : static_cast<std::uint32_t>(count),
                                           size < 1 ? 1u : static_cast<std::uint32_t>(size))),
      lock_(std::make_unique<MutexObject>()) {
    reset();
}

int MonitoredQueue::pushBuffer(const std::uint8_t* bytes, int length) {
    {
        LockHolder hold(*lock_);
        if (!hold.held()) {
            DebugLog(DebugLog::ALWAYS) << "MonitoredQueue::pushBuffer  ERROR in pushBuffer !";
            return 0;
        }
        if (queue_->push(bytes, length) != 1) return 0;
        hasData_ = 1;
    }
    // Raised after the lock's scope has ended, so a consumer it wakes does not run into this
    // thread's lock.
    if (signal_ != nullptr) signal_->raise();
    return 1;
}

int MonitoredQueue::popBuffer(std::uint8_t* out) {
    LockHolder hold(*lock_);
    if (!hold.held()) {
        DebugLog(DebugLog::ALWAYS) << "MonitoredQueue::popBuffer could not acquire lock ";
        return 0;
    }
    if (hasData_ == 0) return 0;
    int n = queue_->pop(out);
    if (n == 0)
        DebugLog(DebugLog::ALWAYS) << "MonitoredQueue.popBuffer:FAILED to get data off QUEUE!";
    if (queue_->count() == 0) hasData_ = 0;
    return n;
}

int MonitoredQueue::peekBuffer(std::uint8_t* out, std::uint32_t& resets) {
    LockHolder hold(*lock_);
    if (!hold.held() || hasData_ == 0) return 0;
    resets = resets_;
    return queue_->peek(out);
}

// If a peek gave resets 3 and a reset has made it 4, the call returns 0 and a buffer pushed since
// stays queued.
int MonitoredQueue::dropOldest(std::uint32_t resets) {
    LockHolder hold(*lock_);
    if (!hold.held() || hasData_ == 0 || resets != resets_) return 0;
    queue_->drop();
    if (queue_->count() == 0) hasData_ = 0;
    return 1;
}

void MonitoredQueue::reset() {
    LockHolder hold(*lock_);
    if (!hold.held()) return;
    queue_->reset();
    hasData_ = 0;
    ++resets_;
}
