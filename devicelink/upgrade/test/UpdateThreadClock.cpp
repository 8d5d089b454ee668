/*
 * Lets the update thread's long pauses pass at once while other threads keep real time. sleepFor
 * and now both ask whether the calling thread is detached; if so, a long pause waits for the
 * test's gate and is then added to skipped_, which now adds to the real time. lock_ guards the
 * gate, the list of pauses and skipped_.
 */
#include "UpdateThreadClock.h"

#include <pthread.h>

#include <thread>

namespace cipupdatetest {

namespace {

bool callingThreadIsDetached() {
    // Looked up once per thread and kept, so a thread detached after its first call still counts
    // as joinable.
    thread_local const bool detached = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
        int state = PTHREAD_CREATE_JOINABLE;
        pthread_attr_getdetachstate(&attributes, &state);
        pthread_attr_destroy(&attributes);
        return state == PTHREAD_CREATE_DETACHED;
    }();
    return detached;
}

}  // namespace

// Takes the clock current at construction, so this object must be built before it is installed
// itself.
UpdateThreadClock::UpdateThreadClock() : real_(platform::clock()) {}

void UpdateThreadClock::holdPausesUntil(Gate gate) {
    std::lock_guard<std::mutex> guard(lock_);
    gate_ = std::move(gate);
}

std::vector<platform::Clock::Duration> UpdateThreadClock::pauses() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pauses_;
}

platform::Clock::Duration UpdateThreadClock::now() const {
    if (!callingThreadIsDetached()) return real_.now();
    std::lock_guard<std::mutex> guard(lock_);
    return real_.now() + skipped_;
}

void UpdateThreadClock::sleepFor(Duration d) {
    if (!callingThreadIsDetached()) {
        real_.sleepFor(d);
        return;
    }
    Gate gate;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pauses_.push_back(d);
        // The gate is copied so that it runs without lock_ held and may call pauses() or now()
        // without deadlock.
        gate = gate_;
    }
    if (d < LONG_PAUSE) {
        real_.sleepFor(d);
        return;
    }
    // Measured on the steady clock: a gate that stays shut for GATE_BOUND is given up and the
    // pause ends anyway. An empty gate does not wait.
    const auto deadline = std::chrono::steady_clock::now() + GATE_BOUND;
    while (gate && !gate(d) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> guard(lock_);
    skipped_ += d;
}

platform::Clock::Duration UpdateThreadClock::threadCpuTime() const {
    return real_.threadCpuTime();
}

}  // namespace cipupdatetest
