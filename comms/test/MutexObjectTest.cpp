/*
 * Checks that a lock makes its holding thread uncancellable and puts back the cancel state it
 * found, that a thread not holding it cannot release it, and that a cancel sent to a holder takes
 * effect only after the release. The cancellation test and its holder thread share a struct of
 * atomic flags. That struct lives on the test's stack, so the holder must be joined before the
 * test returns.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "comms/MutexObject.h"

namespace {

// pthreads has no call that only reads the state, so it is set to learn the old value and put back
// at once.
int cancelState() {
    int state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
    pthread_setcancelstate(state, nullptr);
    return state;
}

TEST(MutexObject, NestedLocksRestoreTheStateInForceWhenTaken) {
    MutexObject outer;
    MutexObject inner;
    ASSERT_EQ(PTHREAD_CANCEL_ENABLE, cancelState());
    ASSERT_EQ(1, outer.acquireLock());
    ASSERT_EQ(1, inner.acquireLock());
    EXPECT_EQ(PTHREAD_CANCEL_DISABLE, cancelState());
    // The inner lock found cancellation already disabled, so its release has to restore disabled;
    // only the outer one found it enabled.
    ASSERT_EQ(1, inner.releaseLock());
    EXPECT_EQ(PTHREAD_CANCEL_DISABLE, cancelState()) << "cancellable while the outer lock is held";
    ASSERT_EQ(1, outer.releaseLock());
    EXPECT_EQ(PTHREAD_CANCEL_ENABLE, cancelState());
}

TEST(MutexObject, ReleaseByAThreadThatDoesNotHoldItIsRefused) {
    MutexObject lock;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, lock.releaseLock());
    ASSERT_EQ(1, lock.acquireLock());
    int result = -1;
    // The join comes before the read of result, so a plain int is enough.
    std::thread([&] { result = lock.releaseLock(); }).join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(1, lock.releaseLock());
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "MutexObject:releaseLock Could not release Lock."));
}

struct CancelProbe {
    MutexObject lock;
    std::atomic<bool> holding{false};
    std::atomic<bool> mayRelease{false};
    std::atomic<bool> released{false};
    // Cancellation points the holder has passed while it held the lock.
    std::atomic<int> testedWhileHolding{0};
};

// True once `done` holds; false after ten seconds.
template <typename Condition>
bool within10s(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void* holdThenWait(void* arg) {
    auto* probe = static_cast<CancelProbe*>(arg);
    probe->lock.acquireLock();
    probe->holding = true;
    while (!probe->mayRelease) {
        pthread_testcancel();  // no effect: the lock keeps the holder uncancellable
        ++probe->testedWhileHolding;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    probe->lock.releaseLock();
    probe->released = true;
    // The release has enabled cancellation again, so the pending cancel ends the thread here and
    // the return below is not reached.
    for (;;) pthread_testcancel();
    return nullptr;
}

TEST(MutexObject, ACancelledHolderDiesOnlyAfterReleasing) {
    CancelProbe probe;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, nullptr, holdThenWait, &probe));
    ASSERT_TRUE(within10s([&] { return probe.holding.load(); }));
    ASSERT_EQ(0, pthread_cancel(thread));
    // The holder goes through cancellation points with the cancel pending.
    const int tested = probe.testedWhileHolding;
    // The count rises after each test, so one rise may belong to a test made before the cancel.
    // With tested at 5, 6 may be such a one, but 7 was made with the cancel pending.
    EXPECT_TRUE(within10s([&] { return probe.testedWhileHolding > tested + 1; }));
    probe.mayRelease = true;
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(thread, &result));
    EXPECT_EQ(PTHREAD_CANCELED, result);
    EXPECT_TRUE(probe.released);
    EXPECT_EQ(1, probe.lock.acquireLock());
    EXPECT_EQ(1, probe.lock.releaseLock());
}

}  // namespace
