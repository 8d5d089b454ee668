#include <signal.h>

#include <optional>

#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST_P(RackScenario, AnInterUnitCableAndAComputerUnpluggedAndPluggedAgain) {
    // Unplugged at unit 2's end, the cables are gone at unit 1's end too:
    // unit 1 loses unit 2 and no longer reaches the computers, until they are
    // plugged again and the two units have found each other. A request made
    // at once, before unit 1 has seen the cables go, ends without a route
    // (refused, or given up by the station) and leaves no unit busy.
    EXPECT_EQ("board: port 1 unplugged at both ends", board(2, "unplug 1"));
    EXPECT_EQ("board: port 2 unplugged at both ends", board(2, "unplug 2"));
    EXPECT_EQ(std::string::npos, board(1, "route 1 3:129").find("switched"));
    EXPECT_TRUE(linksUntil(1, "000002", false));
    EXPECT_EQ("board: route 1 3:129: refused: PATH NOT AVAILABLE (5)", board(1, "route 1 3:129"));
    EXPECT_TRUE(cableGoneUntil(2, 1));
    EXPECT_TRUE(cableGoneUntil(2, 2));
    EXPECT_EQ("board: port 1 plugged at both ends", board(2, "plug 1"));
    EXPECT_EQ("board: port 2 plugged at both ends", board(2, "plug 2"));
    EXPECT_TRUE(cablesUntil());
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched"));
    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // A computer unplugged on unit 3 goes off at unit 1's stations (CIP OFF
    // passed up the cascade) and its route is refused; plugged again, it
    // comes on there and is routed again, with its pod, at every unit.
    const std::string server2 = SERVER_2;
    board(1, "events 2");
    EXPECT_EQ("board: port 130 unplugged", board(3, "unplug 130"));
    EXPECT_NE(std::string::npos,
              until(1, "events 2", "CIP OFF " + server2, 20s).find("CIP OFF " + server2));
    EXPECT_EQ("board: route 2 3:130: refused: PATH NOT AVAILABLE (5)", board(1, "route 2 3:130"));
    EXPECT_EQ("board: port 130 plugged", board(3, "plug 130"));
    EXPECT_NE(std::string::npos,
              until(1, "events 2", "CIP ON " + server2, 20s).find("CIP ON " + server2));
    expectRouteThroughEveryUnit(2, 130);
}

TEST_P(RackScenario, TheCableBelowUnitOneUnpluggedUnderARouteTakesTheRouteDownAtEveryUnit) {
    // Unit 2 loses the unit above it and tells unit 3, which holds the route
    // by its station: the route goes at every unit, the last one too, and
    // the computer is free for the other station once the cable is back.
    ASSERT_NO_FATAL_FAILURE(routeThroughEveryUnit());
    EXPECT_EQ("board: port 1 unplugged at both ends", board(2, "unplug 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
    EXPECT_TRUE(linksUnusedUntil(3));
    EXPECT_TRUE(cableGoneUntil(2, 1));
    EXPECT_EQ("board: port 1 plugged at both ends", board(2, "plug 1"));
    EXPECT_TRUE(cablesUntil());
    expectNothingHeldThenGrantedAlone();
}

// Unit 1 stands still while its cables to unit 2 are unplugged at unit 2 and
// plugged again: unit 2 lets go of unit 1, while unit 1 sees no gap, keeps
// both cables and pings over neither. A request that unit 1 passes over one
// of them finds no way back at unit 2; refused as busy, it has unit 2 ping
// unit 1 and learn the cable again, and the station's next request is routed.
TEST_P(RackScenario, CablesPluggedAgainUnseenByTheUnitAboveAreLearntAgainByARequestOverThem) {
    const std::optional<pid_t> one = run_.unitProcess(1);
    ASSERT_TRUE(one);
    // Going on again whatever fails, so that the rack can be stopped.
    struct Standstill {
        pid_t unit;
        ~Standstill() { ::kill(unit, SIGCONT); }
    } const standstill{*one};
    ASSERT_EQ(0, ::kill(*one, SIGSTOP));
    EXPECT_EQ("board: port 1 unplugged at both ends", board(2, "unplug 1"));
    EXPECT_EQ("board: port 2 unplugged at both ends", board(2, "unplug 2"));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    EXPECT_TRUE(linkGoneUntil(2, 1, 1, deadline));
    EXPECT_TRUE(linkGoneUntil(2, 2, 1, deadline));
    EXPECT_EQ("board: port 1 plugged at both ends", board(2, "plug 1"));
    EXPECT_EQ("board: port 2 plugged at both ends", board(2, "plug 2"));
    ASSERT_EQ(0, ::kill(*one, SIGCONT));
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched", 90s));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

}  // namespace
}  // namespace sim::run::test
