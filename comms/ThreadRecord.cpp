#include "comms/ThreadRecord.h"

#include <cerrno>

#include "diag/DebugLog.h"

namespace {

void logThreadCreationError(const char* lead, int error) {
    if (error == EAGAIN) {
        DebugLog(DebugLog::ALWAYS) << lead << "Not enough system resources to create a"
                                   << "process for the new thread. \n OR ";
        DebugLog(DebugLog::ALWAYS) << "More than PTHREAD_THREADS_MAX threads" << "are already active.";
    } else {
        DebugLog(DebugLog::ALWAYS) << lead << "Unknown Error.";
    }
}

}  // namespace

bool ThreadRecord::start(void* (*entry)(void*), void* argument, const char* errorLead) {
    LockHolder hold(lock_);
    if (!hold.held()) return false;
    const int error = pthread_create(&id_, nullptr, entry, argument);
    if (error != 0) {
        logThreadCreationError(errorLead, error);
        recorded_ = false;
        return false;
    }
    recorded_ = true;
    return true;
}

bool ThreadRecord::isRunning() {
    LockHolder hold(lock_);
    return hold.held() && recorded_;
}

bool ThreadRecord::get(pthread_t& id) {
    LockHolder hold(lock_);
    if (!hold.held() || !recorded_) return false;
    id = id_;
    return true;
}

void ThreadRecord::forget() {
    LockHolder hold(lock_);
    recorded_ = false;
}
