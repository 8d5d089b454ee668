#include <map>
#include <string>

#include "RackScenario.h"
#include "RackTables.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

// The ports of a unit's links that have users, with their user counts. The
// two cables between two units read as one, the cable above or below: a
// route takes either.
std::map<std::string, int> linkUsers(int unit, const RunResult& links) {
    std::map<std::string, int> users;
    for (const auto& [port, entry] : readLinks(links.output).value_or(std::map<int, LinkEntry>())) {
        if (entry.users == 0) continue;
        std::string key = std::to_string(port);
        if (unit > 1 && (port == 1 || port == 2)) key = "cable above";
        if (unit < 3 && (port == 129 || port == 130)) key = "cable below";
        users[key] += entry.users;
    }
    return users;
}

TEST_P(RackScenario, TheUnitInTheMiddleRestartsAndTheCascadeIsRebuiltAroundIt) {
    const std::string server1 = SERVER_1;
    const std::string server2 = SERVER_2;
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched"));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    heardUntil(1, 2, {"CIP ON " + server1, "CIP ON " + server2});

    // While unit 2 is down, unit 1 and unit 3 lose it, unit 1's stations
    // hear unit 3's computers go, and the route goes at both ends.
    const std::size_t beforeReboot = output().size();
    ASSERT_EQ(0, client(2, "reboot").status);
    ASSERT_TRUE(run_.launcher().await("run: unit 2 rebooted (status 0): starting it again",
                                      beforeReboot, 60s));
    EXPECT_TRUE(linksUntil(1, "000002", false));
    EXPECT_TRUE(linksUntil(3, "000002", false));
    std::string heard = heardUntil(1, 2, {"CIP OFF " + server1, "CIP OFF " + server2});
    EXPECT_NE(std::string::npos, heard.find("CIP OFF " + server1)) << heard;
    EXPECT_NE(std::string::npos, heard.find("CIP OFF " + server2)) << heard;
    for (int unit : {1, 3}) {
        EXPECT_EQ("board: matrix: nothing switched", until(unit, "matrix", "nothing switched", 20s))
            << unit;
    }

    // Back, it is found again at both ends and the computers come on again
    // at unit 1's stations; the route is granted again through it.
    EXPECT_TRUE(linksUntil(1, "000002", true));
    EXPECT_TRUE(linksUntil(3, "000002", true));
    heard = heardUntil(1, 2, {"CIP ON " + server1, "CIP ON " + server2}, 90s);
    EXPECT_NE(std::string::npos, heard.find("CIP ON " + server1)) << heard;
    EXPECT_NE(std::string::npos, heard.find("CIP ON " + server2)) << heard;
    EXPECT_TRUE(cablesUntil());
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched", 90s));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    // Each unit counts the route's users once, nothing left of the route before.
    const std::map<std::string, int> onePath[] = {{{"1", 1}, {"cable below", 1}},
                                                  {{"cable above", 1}, {"cable below", 1}},
                                                  {{"cable above", 1}, {"129", 1}}};
    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ(onePath[unit - 1], linkUsers(unit, client(unit, "links"))) << unit;

    EXPECT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_TRUE(linkUsers(unit, client(unit, "links")).empty()) << unit;
}

TEST_P(RackScenario, UnitOneRestartedUnderARouteLeavesNoRouteBelowIt) {
    // While unit 1 is down its cable reads as unplugged: unit 2 loses the
    // unit above it and tells unit 3, which holds the route by its station.
    // Once unit 1 is back nothing holds the computer.
    ASSERT_NO_FATAL_FAILURE(routeThroughEveryUnit());
    const std::size_t beforeReboot = output().size();
    ASSERT_EQ(0, client(1, "reboot").status);
    ASSERT_TRUE(run_.launcher().await("run: unit 1 rebooted (status 0): starting it again",
                                      beforeReboot, 60s));
    // Unit 1 may be found again before a look at unit 2's links would
    // catch it gone; the matrix shows the loss, which takes the route down.
    for (int unit : {2, 3}) {
        EXPECT_EQ("board: matrix: nothing switched", until(unit, "matrix", "nothing switched", 20s))
            << unit;
        EXPECT_TRUE(linksUnusedUntil(unit)) << unit;
    }
    EXPECT_TRUE(cablesUntil());
    expectNothingHeldThenGrantedAlone();
}

}  // namespace
}  // namespace sim::run::test
