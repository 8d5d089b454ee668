#include "comms/ThreadRecord.h"

#include <cerrno>
#include <memory>

#include "diag/DebugLog.h"

namespace {

void logThreadCreationError(const char* lead, int error) {
    if (error == EAGAIN) {
        DebugLog(DebugLog::ALWAYS) << lead << "Not enough system resources to create a"
                                   << "process for the new thread. \n OR ";
        DebugLog(DebugLog::ALWAYS) << "More than PTHREAD_THREADS_MAX threads"
                                   << "are already active.";
    } else {
        DebugLog(DebugLog::ALWAYS) << lead << "Unknown Error.";
    }
}

// What a recorded thread runs: the daemon's entry, and the flag it sets as it
// ends.
struct Launch {
    void* (*entry)(void*);
    void* argument;
    std::shared_ptr<std::atomic<bool>> ended;
};

// The end mark is a thread-specific value whose destructor sets the flag: the
// runtime calls it as the thread ends, whether it returned or was cancelled.
// A local object's destructor would need the cancellation's unwind to reach
// it, which not every runtime gives (under the PowerPC emulator a thread
// cancelled in a read ends without unwinding its frames).
void markEnded(void* flag) {
    const std::unique_ptr<std::shared_ptr<std::atomic<bool>>> ended(
        static_cast<std::shared_ptr<std::atomic<bool>>*>(flag));
    **ended = true;
}

pthread_key_t endMarkKey() {
    static const pthread_key_t key = [] {
        pthread_key_t created{};
        pthread_key_create(&created, markEnded);
        return created;
    }();
    return key;
}

// Cancellation passes through here as the runtime's forced unwind, over the
// stack of the cancelled frames, which the address sanitizer still marks and
// misreads when the unwind resumes from this frame: its checks are off here.
__attribute__((no_sanitize("address"))) void* runLaunch(void* argument) {
    void* (*entry)(void*) = nullptr;
    void* entryArgument = nullptr;
    {
        const std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
        entry = launch->entry;
        entryArgument = launch->argument;
        pthread_setspecific(endMarkKey(), new std::shared_ptr<std::atomic<bool>>(launch->ended));
    }
    return entry(entryArgument);
}

}  // namespace

bool ThreadRecord::start(void* (*entry)(void*), void* argument, const char* errorLead) {
    LockHolder hold(lock_);
    if (!hold.held()) return false;
    if (recorded_) {
        if (!*ended_) {
            DebugLog(DebugLog::ALWAYS) << errorLead << "The thread started before still runs.";
            return false;
        }
        // Ended but not joined by anyone (who joins forgets): reaped here,
        // at once, as it has nothing left to do.
        pthread_join(id_, nullptr);
        recorded_ = false;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto* launch = new Launch{entry, argument, ended};
    const int error = pthread_create(&id_, nullptr, runLaunch, launch);
    if (error != 0) {
        delete launch;
        logThreadCreationError(errorLead, error);
        return false;
    }
    ended_ = std::move(ended);
    recorded_ = true;
    return true;
}

bool ThreadRecord::isRunning() {
    LockHolder hold(lock_);
    return hold.held() && recorded_ && !*ended_;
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
