#pragma once

#include "platform/UniqueFd.h"

// Wakes a consumer that waits for any of several queues: producers raise it
// after each push, the consumer waits on it only when a whole pass found
// nothing. A pipe, so a raise is never lost between a pass and the wait, and
// the wait is a cancellation point that holds no lock.
class WorkSignal {
public:
    WorkSignal();
    WorkSignal(const WorkSignal&) = delete;
    WorkSignal& operator=(const WorkSignal&) = delete;

    void raise();
    // Returns when raised since the last wait, or after timeoutMs.
    void wait(int timeoutMs);

private:
    platform::UniqueFd readEnd_;
    platform::UniqueFd writeEnd_;
};
