#pragma once

#include <pthread.h>

// The link and network threads run with cancellation disabled and act on a
// cancel request only in their blocking waits and at their explicit checks,
// where they hold no lock. Anywhere else the request waits for the next such
// place: a log line is written from a destructor, and its write is a
// cancellation point; a thread ended there would be unwound out of a
// destructor, which ends the whole program.
//
// The state is switched by plain calls, not by an object whose destructor
// would run while a cancelled thread unwinds.

// The first step of every link and network thread's body.
inline void cancelOnlyWhileWaiting() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr); }

// Runs one blocking wait during which the thread may be cancelled.
template <class Wait>
auto cancellableWait(Wait wait) {
    int previous = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    auto result = wait();
    pthread_setcancelstate(previous, nullptr);
    return result;
}

// The explicit check of a thread's loop.
inline void cancellationCheck() {
    cancellableWait([] {
        pthread_testcancel();
        return 0;
    });
}
