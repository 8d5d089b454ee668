#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace cipupdatetest {

// The clock of a unit whose CIP upgrade is under test. The unit's own
// threads keep real time, and so do the update thread's short polls; its
// long pauses (the prepare's 6 s, the 25 s after an end) take none: each is
// recorded and ends as soon as the test's condition for it holds, after
// which that thread's clock reads as if the pause had passed. The update
// thread is told apart as the unit's one detached thread.
class UpdateThreadClock : public platform::Clock {
public:
    using Gate = std::function<bool(Duration pause)>;
    static constexpr std::chrono::seconds LONG_PAUSE{1};
    static constexpr std::chrono::seconds GATE_BOUND{30};

    UpdateThreadClock();

    void holdPausesUntil(Gate gate);
    // Every pause of the update thread so far, in order.
    std::vector<Duration> pauses() const;

    Duration now() const override;
    void sleepFor(Duration d) override;
    Duration threadCpuTime() const override;

private:
    platform::Clock& real_;
    mutable std::mutex lock_;
    Gate gate_;
    Duration skipped_{0};
    std::vector<Duration> pauses_;
};

}  // namespace cipupdatetest
