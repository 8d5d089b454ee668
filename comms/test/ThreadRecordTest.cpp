#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "comms/ThreadRecord.h"

namespace {

using namespace std::chrono_literals;

constexpr auto ENDED = 10s;

// A thread body that waits in a read until released or cancelled. Not
// instrumented by the address sanitizer, which cannot follow the unwind of a
// thread cancelled in its frame (as the simulated link's read).
class HeldThread {
public:
    HeldThread() { EXPECT_EQ(0, ::pipe(ends_)); }
    ~HeldThread() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    __attribute__((no_sanitize("address"))) static void* run(void* self) {
        char byte = 0;
        (void)!::read(static_cast<HeldThread*>(self)->ends_[0], &byte, 1);
        return nullptr;
    }
    void release() { EXPECT_EQ(1, ::write(ends_[1], "x", 1)); }

private:
    int ends_[2] = {-1, -1};
};

void* returnAtOnce(void*) {
    return nullptr;
}

const char* const LEAD = "Test::start  -  Thread Creation Error:";

bool waitUntilEnded(ThreadRecord& record) {
    const auto deadline = std::chrono::steady_clock::now() + ENDED;
    while (record.isRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ThreadRecord, ASecondStartWhileTheThreadRunsIsRefusedWithALine) {
    ThreadRecord record;
    HeldThread held;
    ASSERT_TRUE(record.start(HeldThread::run, &held, LEAD));
    pthread_t first{};
    ASSERT_TRUE(record.get(first));

    testing::internal::CaptureStdout();
    const bool second = record.start(HeldThread::run, &held, LEAD);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(second);
    EXPECT_EQ(std::string(LEAD) + "The thread started before still runs.\n", out);
    pthread_t recorded{};
    ASSERT_TRUE(record.get(recorded));
    EXPECT_TRUE(pthread_equal(first, recorded));
    EXPECT_TRUE(record.isRunning());

    held.release();
    pthread_join(first, nullptr);
    record.forget();
}

// A thread that returned, or was cancelled with nobody to join it, has ended:
// the record starts the next one (and reaps the old).
TEST(ThreadRecord, AThreadThatEndedDoesNotBlockTheNextStart) {
    ThreadRecord record;
    ASSERT_TRUE(record.start(returnAtOnce, nullptr, LEAD));
    ASSERT_TRUE(waitUntilEnded(record));

    HeldThread held;
    ASSERT_TRUE(record.start(HeldThread::run, &held, LEAD));
    pthread_t cancelled{};
    ASSERT_TRUE(record.get(cancelled));
    ASSERT_EQ(0, pthread_cancel(cancelled));
    ASSERT_TRUE(waitUntilEnded(record));

    ASSERT_TRUE(record.start(HeldThread::run, &held, LEAD));
    EXPECT_TRUE(record.isRunning());
    pthread_t last{};
    ASSERT_TRUE(record.get(last));
    held.release();
    pthread_join(last, nullptr);
    record.forget();
}

}  // namespace
