#pragma once

#include <pthread.h>

// The application's lock. Besides excluding other threads it keeps its holder
// from being cancelled while held, so a cancelled thread never dies holding
// it. On release the holder's cancellation state returns to what it was when
// the lock was taken, so nested locks unwind last-in first-out and a thread
// stays uncancellable while it still holds an outer lock. Not recursive.
class MutexObject {
public:
    MutexObject();
    MutexObject(const MutexObject&) = delete;
    MutexObject& operator=(const MutexObject&) = delete;
    ~MutexObject();

    // 1 when the calling thread now holds the lock, 0 when locking failed.
    int acquireLock();
    // 1 when the lock was released, 0 when unlocking failed.
    int releaseLock();

private:
    pthread_mutex_t mutex_;
    bool initialised_ = false;
    // Set while the holder's cancellation state was saved in savedState_.
    bool stateSaved_ = false;
    int savedState_ = PTHREAD_CANCEL_ENABLE;
};

// Holds a MutexObject for a scope; held() tells whether taking it worked.
class LockHolder {
public:
    explicit LockHolder(MutexObject& lock) : lock_(lock), held_(lock.acquireLock() == 1) {}
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() {
        if (held_) lock_.releaseLock();
    }
    bool held() const { return held_; }

private:
    MutexObject& lock_;
    bool held_;
};
