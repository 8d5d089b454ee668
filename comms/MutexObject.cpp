/*
 * Couples a pthread mutex with the cancellation state of the thread that holds it: acquiring locks
 * first and then disables cancellation, releasing unlocks first and then restores what was found.
 * The saved state is kept in the object and written only by the current holder, so the mutex
 * guards it too.
 */
#include "comms/MutexObject.h"

#include "diag/DebugLog.h"
#include "platform/Cancellation.h"

MutexObject::MutexObject() {
    // Error-checking, so that an unlock by a thread that does not hold the
    // lock is refused instead of undefined.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    initialised_ = pthread_mutex_init(&mutex_, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    if (!initialised_)
        DebugLog(DebugLog::ALWAYS) << "MutexObject:MutexObject Could not Initialise Lock.";
}

MutexObject::~MutexObject() {
    if (initialised_ && pthread_mutex_destroy(&mutex_) != 0) {
        DebugLog(DebugLog::ALWAYS) << "MutexObject:~MutexObject MutexDestroyed";
    }
}

int MutexObject::acquireLock() {
    // With the error-checking type, a second lock by the thread that already holds it fails and
    // returns 0 instead of blocking for ever.
    if (!initialised_ || pthread_mutex_lock(&mutex_) != 0) {
        DebugLog(DebugLog::ALWAYS) << "MutexObject:acquireLock Could not acquire Lock.";
        return 0;
    }
    // Saved only once the mutex is held, as an earlier write would overwrite the state of the
    // thread still holding it.
    int previous = PTHREAD_CANCEL_ENABLE;
    if (platform::disableCancellation(&previous)) {
        savedState_ = previous;
        stateSaved_ = true;
    } else {
        DebugLog(DebugLog::ALWAYS)
            << "MutexObject::acquireLock  -  'disable threadcancel' request FAILED!";
        stateSaved_ = false;
    }
    // Still 1 when cancellation could not be disabled: the mutex is held, and the caller has to
    // release it.
    return 1;
}

int MutexObject::releaseLock() {
    // Read before unlocking: the next holder sets its own saved state.
    const bool saved = stateSaved_;
    const int state = savedState_;
    if (!initialised_ || pthread_mutex_unlock(&mutex_) != 0) {
        DebugLog(DebugLog::ALWAYS) << "MutexObject:releaseLock Could not release Lock.";
        return 0;
    }
    if (!saved) {
        DebugLog(DebugLog::ALWAYS) << "MutexObject::releaseLock  -  previous 'disable threadcancel'"
                                   << " request failed. Not Enabling now... abort operation.";
    } else if (!platform::restoreCancellation(state)) {
        // Reached with the mutex already unlocked, so a cancellation that was pending cannot
        // strike while it is held.
        DebugLog(DebugLog::ALWAYS)
            << "MutexObject::acquireLock  -  'enable threadcancel' request FAILED!";
    }
    return 1;
}
