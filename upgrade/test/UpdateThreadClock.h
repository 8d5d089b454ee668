#pragma once

#include <chrono>

#include "sim/fixtures/GatedClock.h"

namespace cipupdatetest {

// The clock of a unit whose CIP upgrade is under test. The unit's own
// threads keep real time, and so do the update thread's short polls; its
// long pauses (the prepare's 6 s, the 25 s after an end) are gated, and only
// the update thread's clock counts the time they skipped. The update thread
// is told apart as the unit's one detached thread.
class UpdateThreadClock : public sim::GatedClock {
public:
    static constexpr std::chrono::seconds LONG_PAUSE{1};

protected:
    bool isGatedThread() const override;
    bool isGatedPause(Duration pause) const override { return pause >= LONG_PAUSE; }
    bool seesSkippedTime() const override { return isGatedThread(); }
};

}  // namespace cipupdatetest
