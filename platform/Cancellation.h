#pragma once

#include <pthread.h>

namespace platform {

// The one place where a thread's cancellation state is switched.
//
// The calls are plain functions, not objects, for the threads that are
// cancelled inside a wait: a cancelled wait is unwound without our clean-up
// running over the frames it leaves behind. NoCancellation, the object, is
// for sections that must finish and that cancellation never leaves.

// Switches cancellation off; `previous`, when given, gets the state the thread
// had. False when the state could not be switched.
inline bool disableCancellation(int* previous = nullptr) {
    return pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, previous) == 0;
}

// Switches cancellation on; `previous` as above.
inline bool enableCancellation(int* previous = nullptr) {
    return pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, previous) == 0;
}

// Puts back a state that one of the calls above reported.
inline bool restoreCancellation(int state) {
    return pthread_setcancelstate(state, nullptr) == 0;
}

// Ends the thread here when a cancel request is pending and cancellation is on.
inline void cancellationPoint() {
    pthread_testcancel();
}

// Keeps cancellation off for a section that must finish, then puts back the
// state it found.
class NoCancellation {
public:
    NoCancellation() { disableCancellation(&previous_); }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;
    ~NoCancellation() { restoreCancellation(previous_); }

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace platform
