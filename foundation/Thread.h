#pragma once

#include <pthread.h>

#include <memory>

#include "foundation/Exceptions.h"
#include "foundation/Mutex.h"

// Anything that can run on a thread.
class Runnable {
public:
    Runnable() = default;
    virtual ~Runnable() = default;
    virtual void run() = 0;

protected:
    Runnable(const Runnable&) = default;
    Runnable& operator=(const Runnable&) = default;
};

// Owns one native thread that runs a target (the thread object itself when
// none is given). An Exception escaping the target is reported on standard
// output and kept; an Error or anything else ends the process with status 1.
// stop and the destructor cancel the native thread, which ends silently at
// its next cancellation point; the destructor always joins a started thread.
// The Mutex part is the thread object's own lock and guards every field.
class Thread : public Runnable, public Mutex {
public:
    static constexpr int STARTABLE = 1;
    static constexpr int RUNNING = 2;
    static constexpr int STOPPED = 3;

    Thread();
    explicit Thread(Runnable* target);
    explicit Thread(const String& name);
    Thread(Runnable* target, const String& name);
    // Stops, joins and cleans up; failures are reported, never thrown.
    ~Thread() override;

    // Writes "Thread::run " and the name.
    void run() override;
    void start();
    // Cancels the running thread without waiting for it to end.
    void stop();
    // Started and not stopped (the end of run does not change it).
    bool isAlive() const;
    String getName() const { return name_; }
    // The exception that escaped the target, still owned by the thread; or null.
    Exception* getException() const;
    // "Thread[name=<name>]", or "Thread[]" without a name.
    String toString() const override;

    // Pauses the calling thread; a cancellation point.
    static void sleep(int milliseconds);
    static void yield();
    [[noreturn]] static void sleepForever();

private:
    static void* entry(void* thread);
    void init(Runnable* target, const String& name);
    void runInternal();
    void stopInternal();

    pthread_t nativeThread_{};
    String name_;
    int state_ = STARTABLE;
    bool joinable_ = false;
    std::unique_ptr<Exception> exception_;
    Runnable* target_ = nullptr;
};
