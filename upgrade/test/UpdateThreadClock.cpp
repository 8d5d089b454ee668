/*
 * Decides once per thread, from its detach state, whether the clock's gate applies; a thread
 * detached after its first query keeps the earlier answer.
 */
#include "UpdateThreadClock.h"

#include <pthread.h>

namespace cipupdatetest {

bool UpdateThreadClock::isGatedThread() const {
    thread_local const bool detached = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
        int state = PTHREAD_CREATE_JOINABLE;
        pthread_attr_getdetachstate(&attributes, &state);
        pthread_attr_destroy(&attributes);
        return state == PTHREAD_CREATE_DETACHED;
    }();
    return detached;
}

}  // namespace cipupdatetest
