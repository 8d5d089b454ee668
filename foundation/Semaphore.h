#pragma once

#include <semaphore.h>

#include <atomic>

#include "foundation/String.h"

// An unnamed counting semaphore of the process. Its name starts every error
// text. It counts the threads waiting on it, so releaseWaiters can wake
// every one of them.
class Semaphore : public Object {
public:
    // maxCount has no effect: the count has no upper bound.
    Semaphore(const String& name, int startCount, int maxCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    // Releases the waiters, then destroys the semaphore; a failure is reported, never thrown.
    ~Semaphore() override;

    // Blocks until the count is above 0, then takes one; a cancellation point.
    void wait();
    void signal();
    void post();
    // Wakes every waiting thread and leaves the count at least 1.
    void releaseWaiters();
    // Threads inside wait (blocked, or about to block).
    int waiters() const { return waiters_.load(); }

private:
    void init(const String& name, int startCount);

    sem_t semaphore_;
    String name_;
    std::atomic<int> waiters_{0};
};
