/*
 * Tests that switching a thread's cancellation on and off reports the earlier state, nests
 * properly and holds a request back while it is off. The first two tests read the calling thread's
 * state through a helper; the last cancels a thread of its own.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/Cancellation.h"

namespace {

// Reads the state by switching cancellation off, which reports the earlier state, and then putting
// that state back.
int currentState() {
    int state = PTHREAD_CANCEL_ENABLE;
    platform::disableCancellation(&state);
    platform::restoreCancellation(state);
    return state;
}

TEST(Cancellation, EachSwitchReportsTheStateToPutBack) {
    int previous = -1;
    ASSERT_TRUE(platform::disableCancellation(&previous));
    EXPECT_EQ(PTHREAD_CANCEL_ENABLE, previous);
    ASSERT_TRUE(platform::enableCancellation(&previous));
    EXPECT_EQ(PTHREAD_CANCEL_DISABLE, previous);
    EXPECT_EQ(PTHREAD_CANCEL_ENABLE, currentState());
    EXPECT_FALSE(platform::restoreCancellation(12345)) << "an unknown state is refused";
    EXPECT_EQ(PTHREAD_CANCEL_ENABLE, currentState());
}

// The inner guard finds cancellation already off and must leave it off when it ends; only the
// outer one turns it on again.
TEST(Cancellation, NoCancellationPutsBackWhatItFoundWhenNested) {
    {
        const platform::NoCancellation outer;
        EXPECT_EQ(PTHREAD_CANCEL_DISABLE, currentState());
        {
            const platform::NoCancellation inner;
            EXPECT_EQ(PTHREAD_CANCEL_DISABLE, currentState());
        }
        EXPECT_EQ(PTHREAD_CANCEL_DISABLE, currentState()) << "the outer section is still running";
    }
    EXPECT_EQ(PTHREAD_CANCEL_ENABLE, currentState());
}

TEST(Cancellation, APendingRequestEndsTheThreadOnlyAtAPointWithCancellationOn) {
    // Static because a lambda passed as a C function pointer cannot capture locals. It is reset
    // below for repeated runs in one process.
    static int reached = 0;
    reached = 0;
    pthread_t thread{};
    ASSERT_EQ(0, pthread_create(
                     &thread, nullptr,
                     [](void*) -> void* {
                         platform::disableCancellation();
                         // The thread cancels itself, so the request is surely pending before the
                         // first cancellation point.
                         pthread_cancel(pthread_self());
                         platform::cancellationPoint();
                         reached = 1;  // still here: cancellation was off
                         platform::enableCancellation();
                         platform::cancellationPoint();
                         reached = 2;
                         return nullptr;
                     },
                     nullptr));
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(thread, &result));
    EXPECT_EQ(PTHREAD_CANCELED, result);
    EXPECT_EQ(1, reached);
}

}  // namespace
