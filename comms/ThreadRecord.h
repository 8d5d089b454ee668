#pragma once

#include <pthread.h>

#include "comms/MutexObject.h"

// The recorded thread of a daemon, under its own lock: started with the
// thread-creation lines of the system, read by the controller, forgotten once
// joined so that a second cancel never reaches a recycled id.
class ThreadRecord {
public:
    // Creates the thread; false after the creation-error lines (lead first).
    bool start(void* (*entry)(void*), void* argument, const char* errorLead);
    bool isRunning();
    // The id, when one is recorded.
    bool get(pthread_t& id);
    void forget();

private:
    MutexObject lock_;
    pthread_t id_{};
    bool recorded_ = false;
};
