#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

// Every burst on unit 2's cable to unit 3 this late, each way: a request from
// unit 1's station stays pending at units 1 and 2 for seconds.
const std::string SLOW_CABLE = "fault 129 delay 3000";
const std::string SLOW_CABLE_SET = "board: fault 129: every burst 3000 ms late";

TEST_P(RackScenario, WhileARequestIsPendingTheUnitRefusesOthersAsBusyUntilItIsSwitched) {
    ASSERT_EQ(SLOW_CABLE_SET, board(2, SLOW_CABLE));
    EXPECT_EQ("board: ask 1 3:129: asked", board(1, "ask 1 3:129"));
    ASSERT_TRUE(unitOneBusy()) << output();
    // Whatever the other station asks for, the unit it asks is busy.
    for (const char* computer : {"3:130", "3:129", "3:129 private"}) {
        const std::string asked = std::string("route 2 ") + computer;
        EXPECT_EQ("board: " + asked + ": refused, reason 7", board(1, asked));
    }
    EXPECT_EQ("board: answer 1: pending", board(1, "answer 1"));

    // The first request is switched at every unit all the same.
    EXPECT_EQ("board: answer 1: switched to port 129, video and pod", until(1, "answer 1", "switched", 90s))
        << output();
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Nothing stays busy: the other station's request goes through.
    EXPECT_EQ("board: fault 129: every burst 0 ms late", board(2, "fault 129 delay 0"));
    EXPECT_EQ("board: route 2 3:130: switched to port 129, video and pod", board(1, "route 2 3:130")) << output();
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->130 video and pod");
}

TEST_P(RackScenario, ARequestPendingWhenTheMiddleUnitIsUnpluggedEndsRefusedAndLeavesNoUnitBusy) {
    ASSERT_EQ(SLOW_CABLE_SET, board(2, SLOW_CABLE));
    EXPECT_EQ("board: ask 1 3:129: asked", board(1, "ask 1 3:129"));
    ASSERT_TRUE(unitOneBusy()) << output();

    // Unit 1 loses the unit its request waits on: the station hears that the
    // path is gone, while unit 2 lets go of the request that unit 1 had asked.
    EXPECT_EQ("board: port 1 unplugged at both ends", board(2, "unplug 1"));
    EXPECT_EQ("board: answer 1: refused, reason 5", until(1, "answer 1", "refused", 60s)) << output();
    EXPECT_TRUE(linksUntil(1, "000002", false)) << output();

    EXPECT_EQ("board: fault 129: every burst 0 ms late", board(2, "fault 129 delay 0"));
    EXPECT_EQ("board: port 1 plugged at both ends", board(2, "plug 1"));
    EXPECT_TRUE(linksUntil(1, "000002", true)) << output();
    EXPECT_TRUE(linksUntil(2, "000001", true)) << output();
    EXPECT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched", 90s))
        << output();
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

TEST_P(RackScenario, ARequestGivenUpByItsStationFreesEveryUnitOnItsWay) {
    ASSERT_EQ(SLOW_CABLE_SET, board(2, SLOW_CABLE));
    EXPECT_EQ("board: ask 1 3:129: asked", board(1, "ask 1 3:129"));
    ASSERT_TRUE(unitOneBusy()) << output();

    // The unlock reaches unit 2 before any later request from unit 1.
    EXPECT_EQ("board: unlock 1: given up", board(1, "unlock 1"));
    ASSERT_TRUE(unitOneBusy(false)) << output();
    EXPECT_EQ("board: fault 129: every burst 0 ms late", board(2, "fault 129 delay 0"));
    EXPECT_EQ("board: route 2 3:129: switched to port 129, video and pod", board(1, "route 2 3:129")) << output();
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    // The route information of the request given up, come late, added nothing.
    EXPECT_EQ("board: answer 1: given up", board(1, "answer 1"));
}

}  // namespace
}  // namespace sim::run::test
