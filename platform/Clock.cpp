#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    Duration now() const override {
        return std::chrono::duration_cast<Duration>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
    Duration threadCpuTime() const override {
        timespec used{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }
};

// Never destroyed: the unit's threads keep reading the clock while the
// program exits and static objects are torn down.
Clock& systemClock() {
    static Clock* const system = new SystemClock;
    return *system;
}

// The clock a test put in force; none means the system clock.
std::atomic<Clock*> current{nullptr};

}  // namespace

Clock& clock() {
    Clock* replacement = current.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : systemClock();
}

ScopedClock::ScopedClock(Clock& replacement)
    : previous_(current.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
    current.store(previous_, std::memory_order_release);
}

}  // namespace platform
