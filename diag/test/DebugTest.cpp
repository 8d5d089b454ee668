/*
 * Checks the switch registry and the log lines built on it, mostly by capturing standard output
 * and comparing the exact text. The registry is one object for the whole process, so the fixture
 * clears it before and after each test; otherwise a switch left on would change the next test's
 * output. The last tests add threads: readers racing with changes, and a cancel request that
 * arrives before a line is written.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "diag/Debug.h"
#include "diag/DebugLog.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class DebugTest : public ::testing::Test {
protected:
    void SetUp() override { debug.clearSwitches(); }
    void TearDown() override { debug.clearSwitches(); }

    Debug& debug = Debug::instance();
};

TEST_F(DebugTest, InstanceIsOneRegistryThatStartsEmpty) {
    EXPECT_EQ(&Debug::instance(), &debug);
    // The range takes in -1, which has no flag, and ids above 21, which have a flag but no name.
    for (int id = -1; id < 40; ++id) EXPECT_FALSE(debug.isSet(id)) << id;
}

TEST_F(DebugTest, AddingTwiceKeepsOneEntryAndPrintsAfterEachChange) {
    CaptureStdout();
    EXPECT_TRUE(debug.addSwitch(Debug::CRITICAL_ERRORS));
    EXPECT_TRUE(debug.addSwitch(Debug::ROUTES));
    // The repeated add returns false and leaves the list alone, yet still prints it, hence the
    // third line.
    EXPECT_FALSE(debug.addSwitch(Debug::CRITICAL_ERRORS));
    EXPECT_EQ(
        "Debug Current switches are :CRITICAL_ERRORS \n"
        "Debug Current switches are :CRITICAL_ERRORS ROUTES \n"
        "Debug Current switches are :CRITICAL_ERRORS ROUTES \n",
        GetCapturedStdout());
    EXPECT_TRUE(debug.isSet(Debug::CRITICAL_ERRORS));
    EXPECT_TRUE(debug.isSet(Debug::ROUTES));
    EXPECT_FALSE(debug.isSet(Debug::ETHERNET));
}

TEST_F(DebugTest, PrintKeepsTheOrderOfAdditionAndEveryText) {
    // Adding from 21 down to 0 tells the order of addition from the order of ids. The capture
    // starts afterwards, so the lines printed by the adds stay out of it.
    for (int id = 21; id >= 0; --id) debug.addSwitch(id);
    CaptureStdout();
    debug.printSwitches();
    EXPECT_EQ(
        "Debug Current switches are :BDTP_WARNINGS TIMING  UPGRADES  DISCOVERY  OSD_LEVEL7 "
        "OSD_LEVEL6 OSD_LEVEL5 OSD_LEVEL4 OSD_LEVEL3 OSD_LEVEL2 OSD_LEVEL1 PERIPHERAL ETHERNET "
        "DYNAMIC_DATABASE STATIC_DATABASE ROUTES BDTP_ALL BDTP_ERRORS DEZEDU_LEVEL2 "
        "DEZEDU_LEVEL1 CRITICAL_ERRORS NONE \n",
        GetCapturedStdout());
}

TEST_F(DebugTest, RemovingPrintsTheListWhetherOrNotTheIdWasOn) {
    debug.addSwitch(Debug::TIMING);
    debug.addSwitch(Debug::ETHERNET);
    CaptureStdout();
    EXPECT_FALSE(debug.removeSwitch(Debug::ROUTES));
    EXPECT_TRUE(debug.removeSwitch(Debug::TIMING));
    EXPECT_EQ(
        "Debug Current switches are :TIMING  ETHERNET \n"
        "Debug Current switches are :ETHERNET \n",
        GetCapturedStdout());
    EXPECT_FALSE(debug.isSet(Debug::TIMING));
    EXPECT_TRUE(debug.isSet(Debug::ETHERNET));
}

TEST_F(DebugTest, ClearingEmptiesTheListSilently) {
    debug.addSwitch(Debug::DISCOVERY);
    // 1000 lies outside the flag table, so clearing has to bring down the counter as well as reset
    // flags.
    debug.addSwitch(1000);
    CaptureStdout();
    debug.clearSwitches();
    debug.printSwitches();
    EXPECT_EQ("Debug Current switches are :\n", GetCapturedStdout());
    EXPECT_FALSE(debug.isSet(Debug::DISCOVERY));
    EXPECT_FALSE(debug.isSet(1000));
}

TEST_F(DebugTest, IdsWithoutANameAreStoredButPrintNothing) {
    // 25, 29 and 255 have a flag but no text; 256, -3 and 100000 are held only in the list and the
    // counter.
    const int ids[] = {25, 29, 255, 256, -3, 100000};
    debug.addSwitch(Debug::ROUTES);
    for (int id : ids) EXPECT_TRUE(debug.addSwitch(id)) << id;
    for (int id : ids) EXPECT_TRUE(debug.isSet(id)) << id;
    EXPECT_FALSE(debug.isSet(26));
    // Other ids outside the table are on at this point, so the counter alone cannot answer and the
    // list must be searched.
    EXPECT_FALSE(debug.isSet(257));
    CaptureStdout();
    debug.printSwitches();
    EXPECT_EQ("Debug Current switches are :ROUTES \n", GetCapturedStdout());
    for (int id : ids) EXPECT_TRUE(debug.removeSwitch(id)) << id;
    for (int id : ids) EXPECT_FALSE(debug.isSet(id)) << id;
}

TEST_F(DebugTest, ReadersNeverSeeASwitchThatIsSteadilyOnGoOff) {
    CaptureStdout();
    debug.addSwitch(Debug::CRITICAL_ERRORS);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                if (!debug.isSet(Debug::CRITICAL_ERRORS)) ++misses;
                // The results do not matter: these calls race with the changes below, ROUTES
                // through its atomic flag and 500 through the counter and the locked list.
                debug.isSet(Debug::ROUTES);
                debug.isSet(500);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        debug.addSwitch(Debug::ROUTES);
        debug.addSwitch(500);
        debug.removeSwitch(Debug::ROUTES);
        debug.removeSwitch(500);
    }
    stop = true;
    // Joining first makes the count of misses final before it is checked.
    for (std::thread& t : readers) t.join();
    GetCapturedStdout();
    EXPECT_EQ(0, misses);
}

TEST_F(DebugTest, LogLinesAreWrittenOnlyWhenTheirSwitchIsOn) {
    CaptureStdout();
    DebugLog(Debug::ROUTES) << "RouteHandler::add " << 5;
    debug.addSwitch(Debug::ROUTES);
    // Thrown away because it holds the list that addSwitch prints; the next capture sees log lines
    // alone.
    GetCapturedStdout();
    CaptureStdout();
    DebugLog(Debug::ROUTES) << "RouteHandler::add " << 6;
    DebugLog(Debug::ETHERNET) << "hidden";
    // ALWAYS needs no switch, and std::hex lasts to the end of this line's own stream, so 255
    // becomes ff.
    DebugLog(DebugLog::ALWAYS) << "Comms::thread failed " << std::hex << 255;
    EXPECT_EQ("RouteHandler::add 6\nComms::thread failed ff\n", GetCapturedStdout());
}

TEST_F(DebugTest, ACancelRequestPendingWhileALineIsWrittenWaitsForTheNextCancellationPoint) {
    // Static because the thread function must convert to a plain function pointer and so cannot
    // capture locals.
    static std::atomic<bool> go{false};
    static std::atomic<bool> written{false};
    go = false;
    written = false;
    CaptureStdout();
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                     &thread, nullptr,
                     [](void*) -> void* {
                         // Spinning on an atomic is no cancellation point, so the thread cannot
                         // end here, before the line is written.
                         while (!go) {
                         }
                         DebugLog(DebugLog::ALWAYS) << "Slave::daemon line";
                         written = true;
                         // The pending request takes effect here, so the join yields
                         // PTHREAD_CANCELED and not the null returned below.
                         pthread_testcancel();
                         return nullptr;
                     },
                     nullptr));
    // The request must come before go is set; only then is it certain to be pending during the
    // write.
    ASSERT_EQ(0, pthread_cancel(thread));
    go = true;
    void* result = nullptr;
    ASSERT_EQ(0, pthread_join(thread, &result));
    EXPECT_EQ(PTHREAD_CANCELED, result);
    EXPECT_TRUE(written);
    EXPECT_EQ("Slave::daemon line\n", GetCapturedStdout());
}

}  // namespace
