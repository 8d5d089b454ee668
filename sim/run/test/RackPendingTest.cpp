#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST_P(RackScenario, WhileARequestIsPendingTheUnitRefusesOthersAsBusyUntilItIsAdded) {
    ASSERT_NO_FATAL_FAILURE(askAndHold());
    // Whatever the other station asks for, the unit it asks is busy.
    for (const char* computer : {"3:130", "3:129", "3:129 private", "3:131"}) {
        const std::string asked = std::string("route 2 ") + computer;
        EXPECT_EQ("board: " + asked + ": refused: KEL BUSY (7)", board(1, asked));
    }
    EXPECT_EQ("board: answer 1: route found, not added", board(1, "answer 1"));

    // The first request is switched at every unit all the same.
    EXPECT_EQ("board: add 1: added", board(1, "add 1"));
    expectSwitched("board: answer 1: switched to port 129, video and pod",
                   until(1, "answer 1", "switched", 30s));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Nothing stays busy: the other station's request goes through.
    expectSwitched("board: route 2 3:130: switched to port 129, video and pod",
                   board(1, "route 2 3:130"));
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->130 video and pod");
}

TEST_P(RackScenario, ARequestPendingWhenTheMiddleUnitIsUnpluggedEndsRefusedAndLeavesNoUnitBusy) {
    ASSERT_NO_FATAL_FAILURE(askAndHold());
    // Unit 1 loses the unit its request waits on: the station hears that the
    // path is gone, while unit 2 lets go of the request that unit 1 had asked
    // and has unit 3 let go of it too.
    EXPECT_EQ("board: port 1 unplugged at both ends", board(2, "unplug 1"));
    EXPECT_EQ("board: port 2 unplugged at both ends", board(2, "unplug 2"));
    EXPECT_EQ("board: answer 1: refused: PATH NOT AVAILABLE (5)",
              until(1, "answer 1", "refused", 30s));
    EXPECT_EQ("board: add 1: no route found to add", board(1, "add 1"));

    // The refusal says only that unit 1 saw the cable of the request go.
    EXPECT_TRUE(cableGoneUntil(2, 1));
    EXPECT_TRUE(cableGoneUntil(2, 2));
    EXPECT_EQ("board: port 1 plugged at both ends", board(2, "plug 1"));
    EXPECT_EQ("board: port 2 plugged at both ends", board(2, "plug 2"));
    EXPECT_TRUE(cablesUntil());
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched", 90s));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

TEST_P(RackScenario, ARequestGivenUpByItsStationFreesEveryUnitOnItsWay) {
    ASSERT_NO_FATAL_FAILURE(askAndHold());
    EXPECT_EQ("board: unlock 1: given up", board(1, "unlock 1"));
    // Unit 1 passes the unlock on before it can take another request, and
    // each unit after it likewise.
    ASSERT_TRUE(unitOneIdle());
    expectSwitched("board: route 2 3:129: switched to port 129, video and pod",
                   board(1, "route 2 3:129"));
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: answer 1: given up", board(1, "answer 1"));
    EXPECT_EQ("board: add 1: no route found to add", board(1, "add 1"));
}

}  // namespace
}  // namespace sim::run::test
