#pragma once

#include <chrono>

namespace platform {

// The monotonic clock that every time-out, countdown and pause of the firmware
// reads. Tests install a clock of their own so waits run fast and repeatably.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    // Time since an arbitrary fixed point; never goes backwards.
    virtual Duration now() const = 0;
    // Pauses the calling thread; with the system clock this is a cancellation point.
    virtual void sleepFor(Duration d) = 0;
    // Processor time the calling thread has used so far: work measured on it
    // leaves out the time the thread spent waiting. Never used for time-outs.
    virtual Duration threadCpuTime() const = 0;
};

// The clock in force: the system's monotonic clock unless a test replaced it.
Clock& clock();

// Puts a clock in force for its lifetime and restores the previous one after.
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement);
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
    ~ScopedClock();

private:
    Clock* previous_;
};

}  // namespace platform
