/*
 * Reboots the middle unit of a running rack and checks that its stored users and the route through
 * it come back. It then stops the rack and reads the order of the units' stops from the launcher's
 * output.
 */
#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST_P(RackScenario, UsersMadeOnTheMiddleUnitOutliveItsRebootAndTheRackStopsInOrder) {
    // Users made over the network on the unit in the middle are there after
    // its reboot, and the cascade finds it again.
    ASSERT_EQ(0,
              run_.client({"--unit", unitAddress(2), "adduser", "operator", "secret", "1"}).status);
    // Taken before the reboot is asked for, so that the awaited line cannot be printed ahead of
    // this mark.
    const std::size_t beforeReboot = output().size();
    ASSERT_EQ(0, client(2, "reboot").status);
    ASSERT_TRUE(run_.launcher().await("run: unit 2 rebooted (status 0): starting it again",
                                      beforeReboot, 60s));
    const RunResult users = run_.clientOnceAnswered({"--unit", unitAddress(2), "users"}, 90s);
    EXPECT_TRUE(printed(users, "operator")) << users.output;
    EXPECT_EQ(0, run_.client({"--unit", unitAddress(2), "login", "operator", "secret"}).status);
    EXPECT_TRUE(cablesUntil(90s));
    expectSwitched("board: route 1 3:129: switched to port 129, video and pod",
                   until(1, "route 1 3:129", "switched", 90s));

    EXPECT_EQ(0, run_.stop());
    const std::string out = output();
    const std::size_t three = out.find("run: unit 3 stopped (status 0)");
    const std::size_t one = out.find("run: unit 1 stopped (status 0)");
    // A line not found gives npos, the largest value, so without these two checks a missing stop
    // of unit 1 would pass as the later one.
    EXPECT_NE(std::string::npos, three) << out;
    EXPECT_NE(std::string::npos, one) << out;
    EXPECT_LT(three, one) << "the last unit stops first";
    EXPECT_NE(std::string::npos, out.find("run: the rack stopped (status 0)")) << out;
}

}  // namespace
}  // namespace sim::run::test
