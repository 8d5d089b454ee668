#include "foundation/Thread.h"

#include <cxxabi.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "foundation/Integer.h"
#include "foundation/Report.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace {

String escapeLine(const Throwable& t, const String& thread) {
    String line = t.getClassName() + " in " + thread;
    const String message = t.getMessage();
    if (!message.isEmpty()) {
        line += ": ";
        line += message;
    }
    return line;
}

[[noreturn]] void endProcess() {
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

Thread::Thread() {
    init(this, String());
}

Thread::Thread(Runnable* target) {
    init(target, String());
}

Thread::Thread(const String& name) {
    init(this, name);
}

Thread::Thread(Runnable* target, const String& name) {
    init(target, name);
}

void Thread::init(Runnable* target, const String& name) {
    const Guard guard(*this);
    // Without a target the thread runs its own run.
    target_ = target != nullptr ? target : this;
    name_ = name;
    state_ = STARTABLE;
    nativeThread_ = pthread_t{};
    joinable_ = false;
    exception_.reset();
}

Thread::~Thread() {
    bool joinable = false;
    try {
        const Guard guard(*this);
        joinable = joinable_;
        stopInternal();
    } catch (Exception* e) {
        reportAndDelete(e);
    }
    // Joined without the lock: the ending thread may need it to record an exception.
    if (joinable && pthread_join(nativeThread_, nullptr) != 0) {
        reportAndDelete(new RuntimeException("Thread::~Thread"));
    }
}

void Thread::run() {
    reportLine(String("Thread::run ") + name_);
}

void Thread::start() {
    const Guard guard(*this);
    if (state_ != STARTABLE) {
        throw new IllegalThreadStateException("Thread::start: thread not startable");
    }
    if (pthread_create(&nativeThread_, nullptr, &Thread::entry, this) != 0) {
        throw new RuntimeException("Thread::start: failed to create native thread");
    }
    state_ = RUNNING;
    joinable_ = true;
}

void Thread::stop() {
    const Guard guard(*this);
    if (state_ != RUNNING) {
        throw new IllegalThreadStateException("Thread::stop: thread not alive");
    }
    stopInternal();
}

void Thread::stopInternal() {
    if (state_ != RUNNING) {
        return;
    }
    state_ = STOPPED;
    // A thread that has already ended counts as cancelled.
    if (joinable_) {
        const int result = pthread_cancel(nativeThread_);
        if (result != 0 && result != ESRCH) {
            throw new RuntimeException("Thread::stopInternal");
        }
    }
}

bool Thread::isAlive() const {
    const Guard guard(*this);
    return state_ == RUNNING;
}

Exception* Thread::getException() const {
    const Guard guard(*this);
    return exception_.get();
}

String Thread::toString() const {
    const Guard guard(*this);
    String text = getClassName() + "[";
    if (!name_.isEmpty()) {
        text += "name=";
        text += name_;
    }
    return text += "]";
}

void* Thread::entry(void* thread) {
    platform::cancellationPoint();
    static_cast<Thread*>(thread)->runInternal();
    return nullptr;
}

// Cancellation passes through here as the runtime's forced unwind, which the
// sanitizers misread: its handler's reference binds to a null object, and the
// stack of the unwound frames is still marked when it is thrown on. Both
// checks are off in this one function.
__attribute__((no_sanitize("address", "null"))) void Thread::runInternal() {
    try {
        target_->run();
    } catch (abi::__forced_unwind&) {
        // Cancellation: the thread ends silently.
        throw;
    } catch (Exception* e) {
        const platform::NoCancellation noCancellation;
        reportLine(escapeLine(*e, toString()));
        const Guard guard(*this);
        exception_.reset(e);
    } catch (Throwable* t) {
        const platform::NoCancellation noCancellation;
        reportLine(escapeLine(*t, toString()));
        delete t;
        endProcess();
    } catch (...) {
        const platform::NoCancellation noCancellation;
        reportLine(String("unknown exception in ") + toString());
        endProcess();
    }
}

void Thread::sleep(int milliseconds) {
    if (milliseconds < 0) {
        throw new IllegalArgumentException("Thread::sleep");
    }
    if (milliseconds > 0) {
        platform::clock().sleepFor(std::chrono::milliseconds(milliseconds));
    }
}

void Thread::yield() {
    sleep(1);
}

void Thread::sleepForever() {
    for (;;) {
        sleep(Integer::MAX_VALUE);
    }
}
