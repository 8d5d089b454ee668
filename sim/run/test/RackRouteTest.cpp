#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST_P(RackScenario, RoutesAcrossTheCascadeShareAPodRefuseAComputerHeldPrivateAndTakeACableEach) {
    // A station on unit 1 and a computer on unit 3: every unit switches its
    // arrival port to its port towards the computer.
    expectRouteThroughEveryUnit(1, 129);

    // Two stations share a computer: the pod stays with the first until the
    // second asks for it; the computer, asked, reports nobody typing, and
    // the pod is handed over at the first unit.
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched"));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    expectSwitched("board: route 2 3:129: switched to port 129, video only",
                   board(1, "route 2 3:129"));
    expectMatrices("1->129 video and pod, 2->129 video only", "1->129 video and pod",
                   "1->129 video and pod");
    EXPECT_EQ("board: pod 2: answered, video and pod", board(1, "pod 2"));
    expectMatrices("1->129 video only, 2->129 video and pod", "1->129 video and pod",
                   "1->129 video and pod");
    EXPECT_EQ("board: unroute 2: removed", board(1, "unroute 2"));
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Held by one station alone, the computer is refused to the other (the
    // request goes on over the free cables and is refused where the computer
    // hangs off); let go, it is the other's.
    expectSwitched("board: route 1 3:129 private: switched to port 129, video and pod",
                   until(1, "route 1 3:129 private", "switched"));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: route 2 3:129: refused: SHARED REFUSED (2)", board(1, "route 2 3:129"));
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectSwitched("board: route 2 3:129: switched to port 129, video and pod",
                   until(1, "route 2 3:129", "switched"));
    EXPECT_EQ("board: unroute 2: removed", board(1, "unroute 2"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Each station has a computer of its own at once, one of them alone: a
    // route holds its cable between two units, and the other takes the other
    // cable.
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched"));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    expectSwitched("board: route 2 3:130 private: switched to port 130, video and pod",
                   board(1, "route 2 3:130 private"));
    expectMatrices("1->129 video and pod, 2->130 video and pod",
                   "1->129 video and pod, 2->130 video and pod",
                   "1->129 video and pod, 2->130 video and pod");
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    EXPECT_EQ("board: unroute 2: removed", board(1, "unroute 2"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
}

}  // namespace
}  // namespace sim::run::test
