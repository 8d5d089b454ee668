#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace startuptest {

// The clock of one start-up under test. The unit's own threads keep real
// time; the pauses of the start-up thread (the LED test, the name wait) take
// none: each is recorded and ends as soon as the test's condition for it
// holds, after which the clock reads as if the pause had passed.
class StartUpClock : public platform::Clock {
public:
    using Gate = std::function<bool(Duration pause)>;
    // How long a pause of the start-up thread may wait for its gate.
    static constexpr std::chrono::seconds GATE_BOUND{30};

    StartUpClock();

    // The calling thread is the start-up thread from now on.
    void claimCallingThread();
    // A pause of the start-up thread ends once gate(its length) holds; with
    // no gate, at once.
    void holdPausesUntil(Gate gate);
    // The start-up thread's pauses so far, in order.
    std::vector<Duration> pauses() const;

    Duration now() const override;
    void sleepFor(Duration d) override;
    Duration threadCpuTime() const override;

private:
    bool isStartUpThread() const;

    platform::Clock& real_;
    mutable std::mutex lock_;
    std::thread::id startUp_;
    Gate gate_;
    Duration skipped_{0};
    std::vector<Duration> pauses_;
};

}  // namespace startuptest
