#include "RackScenario.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST_P(RackScenario, AComputerRenamedAtAStationIsRenamedAtEveryUnitAndTheOtherStation) {
    // Station 1 renames unit 3's first computer: unit 1 renames it and tells
    // its other station, and the copy on the network renames it at unit 2
    // (which reaches it through unit 3) and at unit 3 (where it is cabled).
    // First every unit knows the computer by its own name, and both
    // stations have been told it is on.
    const std::string server1 = SERVER_1;
    for (int unit = 1; unit <= 3; ++unit) {
        ASSERT_TRUE(linksPrintUntil(unit, "ServerName[Server 1]UID[" + server1)) << unit;
    }
    for (const char* station : {"events 1", "events 2"}) {
        ASSERT_NE(std::string::npos,
                  until(1, station, "CIP ON " + server1, 30s).find("CIP ON " + server1))
            << station;
    }
    EXPECT_EQ("board: rename 1 3:129: sent \"Build Server\"",
              board(1, "rename 1 3:129 Build Server"));
    const std::string heard = "NAME " + server1 + " Build Server";
    EXPECT_NE(std::string::npos, until(1, "events 2", heard, 20s).find(heard));
    for (int unit = 1; unit <= 3; ++unit) {
        EXPECT_TRUE(linksPrintUntil(unit, "ServerName[Build Server]UID[" + server1)) << unit;
    }
    // The station that renamed it is not told, and the other computer keeps its name.
    EXPECT_EQ(std::string::npos, board(1, "events 1").find("NAME"));
    const RunResult links = client(1, "links");
    EXPECT_TRUE(printed(links, std::string("ServerName[Server 2]UID[") + SERVER_2)) << links.output;
}

}  // namespace
}  // namespace sim::run::test
