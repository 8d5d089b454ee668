/*
 * Gates just the thread that claimed the clock last; before a claim the stored id matches no
 * running thread.
 */
#include "StartUpClock.h"

namespace startuptest {

void StartUpClock::claimCallingThread() {
    std::lock_guard<std::mutex> guard(lock_);
    startUp_ = std::this_thread::get_id();
}

bool StartUpClock::isGatedThread() const {
    std::lock_guard<std::mutex> guard(lock_);
    return startUp_ == std::this_thread::get_id();
}

}  // namespace startuptest
