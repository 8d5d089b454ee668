#pragma once

#include "comms/MutexObject.h"

// The switch core's one lock: held around the processing of each received
// message and each discovery or scanner entry, so that the live database,
// the route state and the matrix are changed by one thread at a time. Like
// every MutexObject it keeps its holder from being cancelled while held. The
// core's own operations take no lock; their callers hold this one.
class CoreLock : public MutexObject {
public:
    static CoreLock& instance();

private:
    CoreLock() = default;
};

// Holds the core lock for a scope.
class CoreLockHolder : public LockHolder {
public:
    CoreLockHolder() : LockHolder(CoreLock::instance()) {}
};
