/*
 * Sleeps for real on ordinary threads, but on the claimed thread records the pause, waits for the
 * gate and then adds the pause to an offset. now() adds that offset to the real clock for every
 * caller, so skipped time shows on all threads.
 */
#include "StartUpClock.h"

namespace startuptest {

StartUpClock::StartUpClock() : real_(platform::clock()) {}

void StartUpClock::claimCallingThread() {
    std::lock_guard<std::mutex> guard(lock_);
    startUp_ = std::this_thread::get_id();
}

void StartUpClock::holdPausesUntil(Gate gate) {
    std::lock_guard<std::mutex> guard(lock_);
    gate_ = std::move(gate);
}

std::vector<platform::Clock::Duration> StartUpClock::pauses() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pauses_;
}

bool StartUpClock::isStartUpThread() const {
    std::lock_guard<std::mutex> guard(lock_);
    return startUp_ == std::this_thread::get_id();
}

platform::Clock::Duration StartUpClock::now() const {
    std::lock_guard<std::mutex> guard(lock_);
    return real_.now() + skipped_;
}

void StartUpClock::sleepFor(Duration d) {
    if (!isStartUpThread()) {
        real_.sleepFor(d);
        return;
    }
    Gate gate;
    {
        std::lock_guard<std::mutex> guard(lock_);
        pauses_.push_back(d);
        // Copied so that the gate runs without the lock and may itself call now() or pauses().
        gate = gate_;
    }
    // Bounded by the steady clock, since this clock does not advance during the wait. At the bound
    // the pause ends even if the gate still refuses.
    const auto deadline = std::chrono::steady_clock::now() + GATE_BOUND;
    while (gate && !gate(d) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> guard(lock_);
    skipped_ += d;
}

platform::Clock::Duration StartUpClock::threadCpuTime() const { return real_.threadCpuTime(); }

}  // namespace startuptest
