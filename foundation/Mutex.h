#pragma once

#include <pthread.h>

#include "foundation/Object.h"

// One operating-system mutex with default attributes: not recursive, so a
// thread that locks it twice blocks itself.
class Mutex : public Object {
public:
    // Holds a mutex locked for its own lifetime.
    class Guard {
    public:
        explicit Guard(const Mutex& mutex);
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // An unlock failure is reported, never thrown.
        ~Guard();

    private:
        const Mutex& mutex_;
    };

    Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // Destroys the mutex; it does not unlock one the thread may not hold, and
    // a failure is reported on standard output, never thrown.
    ~Mutex() override;

    // Locking does not change the guarded object, so const objects can lock.
    void lock() const;
    void unlock() const;

private:
    mutable pthread_mutex_t mutex_;
};
