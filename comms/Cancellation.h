#pragma once

#include "platform/Cancellation.h"

// The link and network threads run with cancellation disabled and act on a
// cancel request only in their blocking waits and at their explicit checks,
// where they hold no lock. Anywhere else the request waits for the next such
// place: a log line is written from a destructor, and its write is a
// cancellation point; a thread ended there would be unwound out of a
// destructor, which ends the whole program.

// The first step of every link and network thread's body.
inline void cancelOnlyWhileWaiting() {
    platform::disableCancellation();
}

// Runs one blocking wait during which the thread may be cancelled.
template <class Wait>
auto cancellableWait(Wait wait) {
    int previous = PTHREAD_CANCEL_DISABLE;
    platform::enableCancellation(&previous);
    auto result = wait();
    platform::restoreCancellation(previous);
    return result;
}

// The explicit check of a thread's loop.
inline void cancellationCheck() {
    cancellableWait([] {
        platform::cancellationPoint();
        return 0;
    });
}
