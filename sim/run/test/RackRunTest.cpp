#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "RackUnits.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

bool printed(const RunResult& result, const std::string& text) {
    return result.output.find(text) != std::string::npos;
}

// The three-unit cascade of racks/cascade3.rack: stations on ports 1 and 2
// of unit 1, unit 1's port 129 cabled to unit 2's port 1, unit 2's port 129
// to unit 3's port 1, computers on ports 129 and 130 of unit 3.
class Rack : public ::testing::Test {
protected:
    std::string until(int unit, const std::string& command, const std::string& text,
                      std::chrono::seconds within = 60s) {
        return run_.boardUntil(command, text, within, unit);
    }

    // Every unit's matrix, until each answer holds what is expected of it.
    void expectMatrices(const std::string& one, const std::string& two, const std::string& three) {
        int unit = 0;
        for (const std::string& expected : {one, two, three}) {
            const std::string answer = until(++unit, "matrix", expected, 20s);
            EXPECT_NE(std::string::npos, answer.find("board: matrix: " + expected)) << unit << ": " << answer;
        }
    }

    RunResult client(int unit, const std::string& command) const {
        return run_.client({"--unit", "10.77.0." + std::to_string(unit), command});
    }

    // Asks a unit for its links until it does (or no longer does) list a
    // device, named by the serial number of its UID; whether it came to that.
    bool linksUntil(int unit, const std::string& serial, bool listed) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            const RunResult links = client(unit, "links");
            if (links.status == 0 && printed(links, ":" + serial + ":") == listed) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    UnitRun run_{shippedRack(), UnitRun::RACK};
};

TEST_F(Rack, ACascadeOfThreeUnitsIsFoundRoutesEndToEndAndCopesWithPlugsFaultsAndAReboot) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    // One broadcast reaches every unit on the segment.
    RunResult found;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    do {
        found = run_.client({"find"});
    } while (!(printed(found, "unit 10.77.0.1") && printed(found, "unit 10.77.0.2") &&
               printed(found, "unit 10.77.0.3")) &&
             std::chrono::steady_clock::now() < deadline);
    for (const char* unit : {"unit 10.77.0.1\n", "unit 10.77.0.2\n", "unit 10.77.0.3\n"}) {
        EXPECT_TRUE(printed(found, unit)) << unit << found.output << run_.launcher().output();
    }

    // A station on unit 1 and a computer on unit 3: every unit switches its
    // arrival port to its port towards the computer.
    EXPECT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched"))
        << run_.launcher().output();
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: unroute 1: removed", run_.board("unroute 1", 1));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Two stations share a computer: the pod stays with the first until the
    // second asks for it; the computer, asked, reports nobody typing, and
    // the pod is handed over at the first unit.
    EXPECT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched"));
    EXPECT_EQ("board: route 2 3:129: switched to port 129, video only", run_.board("route 2 3:129", 1));
    expectMatrices("1->129 video and pod, 2->129 video only", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: pod 2: answered, video and pod", run_.board("pod 2", 1));
    expectMatrices("1->129 video only, 2->129 video and pod", "1->129 video and pod", "1->129 video and pod");
    EXPECT_EQ("board: unroute 2: removed", run_.board("unroute 2", 1));
    EXPECT_EQ("board: unroute 1: removed", run_.board("unroute 1", 1));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Held by one station alone, the computer is refused to the other (its
    // path is busy); let go, it is the other's.
    EXPECT_EQ("board: route 1 3:129 private: switched to port 129, video and pod",
              until(1, "route 1 3:129 private", "switched"));
    EXPECT_EQ("board: route 2 3:129: refused, reason 6", run_.board("route 2 3:129", 1));
    EXPECT_EQ("board: unroute 1: removed", run_.board("unroute 1", 1));
    EXPECT_EQ("board: route 2 3:129: switched to port 129, video and pod", until(1, "route 2 3:129", "switched"));
    EXPECT_EQ("board: unroute 2: removed", run_.board("unroute 2", 1));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // Unplugged at unit 2's end, the cable is gone at unit 1's end too: unit
    // 1 loses unit 2 and no longer reaches the computers, until it is
    // plugged again and the two units have found each other. A request made
    // at once, before unit 1 has seen the cable go, ends without a route
    // (refused, or given up by the station) and leaves no unit busy.
    EXPECT_EQ("board: port 1 unplugged at both ends", run_.board("unplug 1", 2));
    EXPECT_EQ(std::string::npos, run_.board("route 1 3:129", 1).find("switched"));
    EXPECT_TRUE(linksUntil(1, "000002", false)) << run_.launcher().output();
    EXPECT_EQ("board: route 1 3:129: refused, reason 5", run_.board("route 1 3:129", 1));
    EXPECT_EQ("board: port 1 plugged at both ends", run_.board("plug 1", 2));
    EXPECT_TRUE(linksUntil(1, "000002", true)) << run_.launcher().output();
    EXPECT_TRUE(linksUntil(2, "000001", true)) << run_.launcher().output();
    EXPECT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched"))
        << run_.launcher().output();
    EXPECT_EQ("board: unroute 1: removed", run_.board("unroute 1", 1));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // One burst in five lost or damaged on both cables, each way: the links
    // repeat what was lost, and the route and its pod are still switched at
    // every unit.
    EXPECT_EQ("board: fault 129: one burst in 5 lost each way", run_.board("fault 129 drop 5", 1));
    EXPECT_EQ("board: fault 129: one burst in 5 damaged each way", run_.board("fault 129 corrupt 5", 2));
    EXPECT_EQ("board: route 2 3:130: switched to port 129, video and pod", until(1, "route 2 3:130", "switched"))
        << run_.launcher().output();
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->130 video and pod");
    EXPECT_EQ("board: fault 129: none", run_.board("fault 129 clear", 1));
    EXPECT_EQ("board: fault 129: none", run_.board("fault 129 clear", 2));
    EXPECT_EQ("board: unroute 2: removed", run_.board("unroute 2", 1));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");

    // A computer unplugged on unit 3 goes off at unit 1's stations (CIP OFF
    // passed up the cascade) and its route is refused; plugged again, it
    // comes on there and is routed again.
    const std::string server2 = "[0x01:0x0A:0x26:102130:0x10:0x10]";
    run_.board("events 2", 1);
    EXPECT_EQ("board: port 130 unplugged", run_.board("unplug 130", 3));
    EXPECT_NE(std::string::npos, until(1, "events 2", "CIP OFF " + server2, 20s).find("CIP OFF " + server2));
    EXPECT_EQ("board: route 2 3:130: refused, reason 5", run_.board("route 2 3:130", 1));
    EXPECT_EQ("board: port 130 plugged", run_.board("plug 130", 3));
    EXPECT_NE(std::string::npos, until(1, "events 2", "CIP ON " + server2, 20s).find("CIP ON " + server2));
    EXPECT_NE(std::string::npos, until(1, "route 2 3:130", "switched").find("switched to port 129, video and pod"))
        << run_.launcher().output();
    EXPECT_EQ("board: unroute 2: removed", run_.board("unroute 2", 1));

    // Users made over the network on the unit in the middle are there after
    // its reboot, and the cascade finds it again.
    ASSERT_EQ(0, run_.client({"--unit", "10.77.0.2", "adduser", "operator", "secret", "1"}).status);
    const std::size_t beforeReboot = run_.launcher().output().size();
    ASSERT_EQ(0, client(2, "reboot").status);
    ASSERT_TRUE(run_.launcher().await("run: unit 2 rebooted (status 0): starting it again", beforeReboot, 60s))
        << run_.launcher().output();
    RunResult users;
    const auto usersDeadline = std::chrono::steady_clock::now() + 90s;
    do {
        users = client(2, "users");
    } while (users.status != 0 && std::chrono::steady_clock::now() < usersDeadline);
    EXPECT_TRUE(printed(users, "operator")) << users.output;
    EXPECT_EQ(0, run_.client({"--unit", "10.77.0.2", "login", "operator", "secret"}).status);
    EXPECT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched", 90s))
        << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
    const std::string out = run_.launcher().output();
    const std::size_t three = out.find("run: unit 3 stopped (status 0)");
    const std::size_t one = out.find("run: unit 1 stopped (status 0)");
    EXPECT_NE(std::string::npos, three) << out;
    EXPECT_NE(std::string::npos, one) << out;
    EXPECT_LT(three, one) << "the last unit stops first";
    EXPECT_NE(std::string::npos, out.find("run: the rack stopped (status 0)")) << out;
}


TEST(RackFile, ABadLineStopsTheRackBeforeAnyUnitStartsAndIsNamed) {
    struct Case {
        const char* rack;
        const char* error;
    };
    const Case cases[] = {
        {"dov_ports = 4\n", "line 1: a board line before the first 'unit N'"},
        {"unit 1\nunit 0\n", "line 2: a unit is 'unit N', N from 1 to 99"},
        {"unit 1\nunit 1\n", "line 2: unit 1 is there already"},
        {"unit 1\ncable 1:129 2:1\n", "line 2: no unit 2 before this line"},
        {"unit 1\nunit 2\ncable 1:1 2:2\n", "line 3: a cable joins a CIP-side port (129 on) to a DOV-side port"},
        {"unit 1\nunit 2\ncable 1:129 2:1\ncable 1:129 2:2\n", "line 4: 1:129 is cabled already (line 3)"},
        {"unit 1\ncable 1:129 1:1\n", "line 2: a cable joins two units"},
        {"unit 1\ncable 1-129 1:1\n", "line 2: '1-129' is no UNIT:PORT"},
        {"# nothing\n", "has no unit"},
    };
    for (const Case& c : cases) {
        UnitRun run(c.rack, UnitRun::RACK);
        run.start();
        const std::optional<int> status = run.launcher().awaitExit(30s);
        ASSERT_TRUE(status) << c.rack;
        EXPECT_EQ(1, *status) << c.rack;
        run.launcher().awaitOutputEnd(10s);
        EXPECT_NE(std::string::npos, run.launcher().output().find(c.error)) << c.rack << run.launcher().output();
        EXPECT_EQ(std::string::npos, run.launcher().output().find("board:")) << c.rack;
    }
}

}  // namespace
}  // namespace sim::run::test
