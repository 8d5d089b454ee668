#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Integer.h"
#include "foundation/Semaphore.h"
#include "foundation/SynchronizedQueue.h"
#include "foundation/Thread.h"
#include "platform/Clock.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A target running a function.
class Task : public Runnable {
public:
    explicit Task(std::function<void()> body) : body_(std::move(body)) {}
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

// Waits until the thread has recorded an escaped exception. Not a pause
// standing in for an event: the loop ends as soon as the event has happened.
void waitForException(const Thread& thread) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (thread.getException() == nullptr && std::chrono::steady_clock::now() < giveUp) {
        sched_yield();
    }
}

TEST(ThreadTest, StartAndStopFollowTheStates) {
    Semaphore started("started", 0, 1);
    Semaphore never("never", 0, 1);
    Task blocks([&] {
        started.post();
        never.wait();
    });
    Thread thread(&blocks, "worker");
    EXPECT_FALSE(thread.isAlive());
    EXPECT_EQ("IllegalThreadStateException {message: Thread::stop: thread not alive}",
              thrown([&] { thread.stop(); }));
    thread.start();
    EXPECT_TRUE(thread.isAlive());
    EXPECT_EQ("IllegalThreadStateException {message: Thread::start: thread not startable}",
              thrown([&] { thread.start(); }));
    started.wait();
    thread.stop();
    EXPECT_FALSE(thread.isAlive());
    EXPECT_EQ("IllegalThreadStateException {message: Thread::stop: thread not alive}",
              thrown([&] { thread.stop(); }));
    EXPECT_EQ("IllegalThreadStateException {message: Thread::start: thread not startable}",
              thrown([&] { thread.start(); }));
}

TEST(ThreadTest, NamesAndDefaultRun) {
    EXPECT_EQ("Thread[name=receiver]", text(Thread("receiver").toString()));
    EXPECT_EQ("Thread[]", text(Thread().toString()));
    EXPECT_EQ("receiver", text(Thread("receiver").getName()));
    Thread plain("plain");
    CaptureStdout();
    plain.run();
    EXPECT_EQ("Thread::run plain\n", GetCapturedStdout());
    // A null target runs the thread's own run.
    class Own : public Thread {
    public:
        Own() : Thread(nullptr, "own") {}
        void run() override { ran.post(); }
        Semaphore ran{"ran", 0, 1};
    } own;
    own.start();
    own.ran.wait();
}

TEST(ThreadTest, EscapedExceptionIsReportedAndKept) {
    struct Case {
        const char* name;
        const char* message;
        std::string line;
    } cases[] = {
        {"t", "x", "IoException in Thread[name=t]: x\n"},
        {"", "", "IoException in Thread[]\n"},
    };
    for (const Case& c : cases) {
        Task throws([&] { throw new IoException(c.message); });
        Thread thread(&throws, c.name);
        CaptureStdout();
        thread.start();
        waitForException(thread);
        EXPECT_EQ(c.line, GetCapturedStdout());
        ASSERT_NE(nullptr, thread.getException());
        EXPECT_EQ(c.message, text(thread.getException()->getMessage()));
        // The end of run leaves the state as it was.
        EXPECT_TRUE(thread.isAlive());
    }
}

TEST(ThreadDeathTest, ErrorOrUnknownExceptionEndsTheProcessWithFailure) {
    // Standard output goes to standard error, where the death test looks.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Task throws([] { throw new Error("broken"); });
            Thread thread(&throws, "t");
            thread.start();
            Thread::sleepForever();
        },
        testing::ExitedWithCode(1), "Error in Thread\\[name=t\\]: broken");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            Task throws([] { throw 5; });
            Thread thread(&throws);
            thread.start();
            Thread::sleepForever();
        },
        testing::ExitedWithCode(1), "unknown exception in Thread\\[\\]");
}

// Cancellation ends a thread in a sleep or a blocked queue silently, and the
// destructor joins it.
TEST(ThreadTest, CancelsSleepingAndBlockedThreads) {
    SynchronizedQueue queue;
    Semaphore started("started", 0, 2);
    Task sleeper([&] {
        started.post();
        Thread::sleepForever();
    });
    Task reader([&] {
        started.post();
        queue.get();
    });
    CaptureStdout();
    {
        Thread sleeping(&sleeper, "sleeper");
        Thread blocked(&reader, "reader");
        sleeping.start();
        blocked.start();
        started.wait();
        started.wait();
        sleeping.stop();
    }
    EXPECT_EQ("", GetCapturedStdout());
    EXPECT_EQ(0, queue.size());
    // The queue still works after its waiter was cancelled.
    Integer one(1);
    queue.put(&one);
    EXPECT_EQ(&one, queue.get());
}

// An unstarted thread has nothing to join; a finished one is joined (the
// thread sanitizer reports a thread left unjoined). Neither reports a failure.
TEST(ThreadTest, DestroyingAnUnstartedOrFinishedThreadReturnsSilently) {
    Semaphore done("done", 0, 1);
    Task quick([&] { done.post(); });
    CaptureStdout();
    { Thread never; }
    {
        Thread thread(&quick);
        thread.start();
        done.wait();
    }
    EXPECT_EQ("", GetCapturedStdout());
}

TEST(ThreadTest, SleepReadsTheClock) {
    EXPECT_EQ("IllegalArgumentException {message: Thread::sleep}",
              thrown([] { Thread::sleep(-1); }));
    sim::FakeClock fake;
    platform::ScopedClock scope(fake);
    Thread::sleep(0);
    EXPECT_EQ(std::chrono::nanoseconds(0), fake.now());
    Thread::sleep(1500);
    EXPECT_EQ(std::chrono::milliseconds(1500), fake.now());
    Thread::yield();
    EXPECT_EQ(std::chrono::milliseconds(1501), fake.now());
}

// Two threads counting under the guard lose no count, and each guard releases
// the mutex at the end of its scope (it is not recursive: the next round on
// the same thread would block). Destroying the unlocked mutex is silent.
TEST(MutexTest, GuardExcludesOtherThreadsForItsScope) {
    constexpr long perThread = 20000;
    long count = 0;
    CaptureStdout();
    {
        Mutex mutex;
        Semaphore done("done", 0, 1);
        Task counts([&] {
            for (long i = 0; i < perThread; ++i) {
                const Mutex::Guard guard(mutex);
                ++count;
            }
        });
        Task countsAndEnds([&] {
            counts.run();
            done.post();
        });
        Thread other(&countsAndEnds, "other");
        other.start();
        counts.run();
        done.wait();
    }
    EXPECT_EQ(2 * perThread, count);
    EXPECT_EQ("", GetCapturedStdout());
}

}  // namespace
