/*
 * Builds the one lock on first use, once even between threads.
 */
#include "core/CoreLock.h"

CoreLock& CoreLock::instance() {
    static CoreLock lock;
    return lock;
}
