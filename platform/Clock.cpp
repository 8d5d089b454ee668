#include "platform/Clock.h"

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
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

}  // namespace

Clock& clock() { return *current.load(std::memory_order_acquire); }

ScopedClock::ScopedClock(Clock& replacement)
    : previous_(current.exchange(&replacement, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { current.store(previous_, std::memory_order_release); }

}  // namespace platform
