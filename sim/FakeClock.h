#pragma once

#include <mutex>

#include "platform/Clock.h"

namespace sim {

// A clock that moves only when told to, or when a thread sleeps on it: a
// sleep returns at once having advanced the clock by its length, so time-outs
// and countdowns run in no real time and always the same way. Its processor
// time is one count for every thread, moved only by spendCpu.
class FakeClock : public platform::Clock {
public:
    Duration now() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }
    void sleepFor(Duration d) override { advance(d); }
    void advance(Duration d) {
        std::lock_guard<std::mutex> guard(lock_);
        now_ += d;
    }
    Duration threadCpuTime() const override {
        std::lock_guard<std::mutex> guard(lock_);
        return cpu_;
    }
    void spendCpu(Duration d) {
        std::lock_guard<std::mutex> guard(lock_);
        cpu_ += d;
    }

private:
    // A mutex, not a 64-bit atomic: the 32-bit target has no lock-free one.
    mutable std::mutex lock_;
    Duration now_{0};
    Duration cpu_{0};
};

}  // namespace sim
