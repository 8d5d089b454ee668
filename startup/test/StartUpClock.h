#pragma once

#include <mutex>
#include <thread>

#include "sim/fixtures/GatedClock.h"

namespace startuptest {

// The clock of one start-up under test. The unit's own threads keep real
// time; the pauses of the start-up thread (the LED test, the name wait) take
// none: each is recorded and ends as soon as the test's condition for it
// holds, after which the clock reads as if the pause had passed.
class StartUpClock : public sim::GatedClock {
public:
    // The calling thread is the start-up thread from now on.
    void claimCallingThread();

protected:
    bool isGatedThread() const override;

private:
    mutable std::mutex lock_;
    std::thread::id startUp_;
};

}  // namespace startuptest
