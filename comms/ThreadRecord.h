#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>

#include "comms/MutexObject.h"

// The recorded thread of a daemon, under its own lock: started with the
// thread-creation lines of the system, read by the controller, forgotten once
// joined so that a second cancel never reaches a recycled id. One thread at a
// time: a start while the recorded thread runs is refused, so that two
// threads never serve one port; a thread that has ended (returned, or
// cancelled) makes way for the next.
class ThreadRecord {
public:
    // Creates the thread; false after the creation-error lines (lead first),
    // or after the lead and a line saying the recorded thread still runs.
    bool start(void* (*entry)(void*), void* argument, const char* errorLead);
    // A thread is recorded and has not ended.
    bool isRunning();
    // The id, when one is recorded.
    bool get(pthread_t& id);
    void forget();

private:
    MutexObject lock_;
    pthread_t id_{};
    bool recorded_ = false;
    // Set by the recorded thread as it ends, however it ends; its own flag,
    // so that a thread forgotten while it ran cannot mark the next one.
    std::shared_ptr<std::atomic<bool>> ended_;
};
