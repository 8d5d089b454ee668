#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "UnitRun.h"
#include "UpgradeFiles.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

// A user station on port 1 and a computer on port 129.
class MakeRun : public ::testing::Test {
protected:
    UnitRun run_{"dov_ports = 4\ncip_ports = 8\ndov 1 Desk\ncip 129 Server\n"};
};

TEST_F(MakeRun, TheUnitIsFoundLogsInRoutesAndKeepsItsUsersOverAReboot) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    const RunResult found = run_.clientOnceAnswered({"find"}, 90s);
    ASSERT_EQ(0, found.status) << found.output << run_.launcher().output();
    EXPECT_TRUE(printed(found, "unit 10.77.0.1")) << found.output;

    RunResult users = run_.client({"users"});
    ASSERT_EQ(0, users.status) << users.output;
    EXPECT_TRUE(printed(users, "admin")) << users.output;
    EXPECT_EQ(0, run_.client({"login", "admin", KEL_ADMIN_PASSWORD}).status);
    EXPECT_EQ(1, run_.client({"login", "admin", "wrong!"}).status);
    const RunResult added = run_.client({"adduser", "operator", "secret", "1"});
    ASSERT_EQ(0, added.status) << added.output;

    // The unit routes once it has met both devices: the station asks again until then.
    std::string routed;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        routed = run_.board("route 1 129");
    } while (routed.find("switched") == std::string::npos &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << run_.launcher().output();
    EXPECT_EQ("board: port 129 unplugged", run_.board("unplug 129"));
    EXPECT_EQ("board: port 129 plugged", run_.board("plug 129"));

    const std::size_t beforeReboot = run_.launcher().output().size();
    ASSERT_EQ(0, run_.client({"reboot"}).status);
    ASSERT_TRUE(run_.launcher().await("run: the unit rebooted (status 0): starting it again",
                                      beforeReboot, 60s))
        << run_.launcher().output();
    users = run_.clientOnceAnswered({"users"}, 90s);
    ASSERT_EQ(0, users.status) << users.output << run_.launcher().output();
    EXPECT_TRUE(printed(users, "admin")) << users.output;
    EXPECT_TRUE(printed(users, "operator")) << users.output;
    EXPECT_EQ(0, run_.client({"login", "operator", "secret"}).status);

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
    EXPECT_NE(std::string::npos, run_.launcher().output().find("run: the unit stopped (status 0)"))
        << run_.launcher().output();
}

// Each board command answers in the terminal that gave it, and ends as it
// went: 0 done, 1 refused (a refusal by the unit named with its reason) or
// not possible, 2 not a command; the unit's lines keep the answer too. The
// make targets name a variable that a command needs and is not set.
TEST_F(MakeRun, BoardCommandsAnswerWhereTheyAreAskedAndEndAsTheyWent) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_NE(std::string::npos, run_.boardUntil("route 1 129", "switched", 60s).find("switched"))
        << run_.launcher().output();
    struct Case {
        const char* command;
        std::string answer;
        int status;
    };
    const Case cases[] = {
        {"matrix", "board: matrix: 1->129 video and pod", 0},
        {"pod 1", "board: pod 1: answered, video and pod", 0},
        {"unroute 1", "board: unroute 1: removed", 0},
        // A computer on a unit below, which this unit has not.
        {"route 1 3:129", "board: route 1 3:129: refused: PATH NOT AVAILABLE (5)", 1},
        {"route 2 129", "board: route 2 129: no user station on port 2", 1},
        {"unplug 300", "board: no port 300 on the board", 1},
        // Followed by the commands there are.
        {"route 1", "board: unknown command \"route 1\" (plug PORT, ", 2},
    };
    for (const Case& c : cases) {
        const std::size_t before = run_.launcher().output().size();
        const RunResult answered = run_.control(c.command);
        EXPECT_EQ(0u, answered.output.rfind(c.answer, 0)) << c.command << ": " << answered.output;
        EXPECT_EQ(1, std::count(answered.output.begin(), answered.output.end(), '\n'))
            << answered.output;
        EXPECT_EQ(c.status, answered.status) << c.command;
        EXPECT_TRUE(run_.launcher().await(answered.output, before, 10s))
            << c.command << run_.launcher().output();
    }

    const auto make = [this](std::vector<std::string> words) {
        words.insert(words.begin(),
                     {"make", "-s", "-C", KEL_SOURCE_DIR, "RUN_DIR=" + run_.folder().string()});
        return runToEnd(words, {{"MAKEFLAGS", ""}, {"MAKELEVEL", ""}, {"MFLAGS", ""}}, 60s);
    };
    const RunResult routed = make({"route", "DOV=1", "CIP=129"});
    EXPECT_EQ(0, routed.status) << routed.output;
    EXPECT_EQ("board: route 1 129: switched, video and pod\n", routed.output);
    const RunResult granted = make({"granted", "DOV=1"});
    EXPECT_EQ(0, granted.status) << granted.output;
    EXPECT_EQ(0u, granted.output.rfind("board: granted 1: after ", 0)) << granted.output;
    const RunResult missing = make({"route", "DOV=1"});
    EXPECT_NE(0, missing.status);
    EXPECT_TRUE(printed(missing, "make route: CIP is missing, e.g. CIP=129")) << missing.output;
    EXPECT_FALSE(printed(missing, "board:")) << missing.output;

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

// The unit upgrades itself with what the board's flash programmer programs:
// with nothing in the upload folder the programmer fails and the unit runs
// on; with the sample files, the unit answers SUCCESS, then reboots.
TEST_F(MakeRun, TheUnitUpgradesItselfThroughTheClientAndStartsAgain) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();

    const RunResult failed = run_.client({"--timeout", "30000", "upgrade", "unit"});
    EXPECT_EQ(1, failed.status) << failed.output;
    EXPECT_TRUE(printed(failed, "Purpose[UNKNOWN ERROR]")) << failed.output;
    EXPECT_TRUE(printed(failed, "kelclient: 10.77.0.1: the upgrade failed: UNKNOWN ERROR (8)"))
        << failed.output;
    EXPECT_NE(std::string::npos, run_.launcher().output().find("flash: nothing to program"))
        << run_.launcher().output();
    EXPECT_EQ(0, run_.client({"info"}).status) << "the unit runs on";

    const RunResult written = writeSampleUpgradeFiles(run_.folder() / "board");
    ASSERT_EQ(0, written.status) << written.output;
    const std::size_t beforeReboot = run_.launcher().output().size();
    const RunResult done = run_.clientAsTyped({"upgrade", "unit"}, 60s);
    EXPECT_EQ(0, done.status) << done.output;
    EXPECT_TRUE(printed(done, "Purpose[SUCCESS]")) << done.output;
    ASSERT_TRUE(run_.launcher().await("run: the unit rebooted (status 0): starting it again",
                                      beforeReboot, 60s))
        << run_.launcher().output();
    EXPECT_NE(std::string::npos,
              run_.launcher().output().find(
                  "Both Kernel and Ramdisk have been programmed successfully", beforeReboot));
    EXPECT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

// The station on port 1 takes the sample image over its link, and its
// traffic flows again afterwards: it still takes a route.
TEST_F(MakeRun, TheStationIsUpgradedThroughTheClientAndRoutesAfter) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();
    const RunResult written = writeSampleUpgradeFiles(run_.folder() / "board");
    ASSERT_EQ(0, written.status) << written.output;

    // Once the unit has met the station (the first request may come before).
    const std::size_t before = run_.launcher().output().size();
    const RunResult done =
        upgradeOnceKnown(run_, {"--timeout", "60000"}, "010A261000014041", 70s, 60s);
    EXPECT_EQ(0, done.status) << done.output << run_.launcher().output();
    EXPECT_TRUE(printed(done, "Purpose[SUCCESS]")) << done.output;
    EXPECT_NE(std::string::npos, run_.launcher().output().find(
                                     "Transfer complete. Resetting remote device...", before))
        << run_.launcher().output();

    const std::string routed = run_.boardUntil("route 1 129", "switched", 60s);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

// The pod on port 129 takes the application from the sample archive,
// restarts and is found again: it still takes a route. The unit's pauses
// around the transfer (6 s after the prepare, 25 s after the end) are real
// time here, and the client waits for them as it does unless told otherwise.
TEST_F(MakeRun, ThePodIsUpgradedThroughTheClientAndRoutesAfter) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();
    const RunResult written = writeSampleUpgradeFiles(run_.folder() / "board");
    ASSERT_EQ(0, written.status) << written.output;

    const RunResult done = upgradeOnceKnown(run_, {}, "010A261001291010", 100s, 60s);
    EXPECT_EQ(0, done.status) << done.output << run_.launcher().output();
    EXPECT_TRUE(printed(done, "waiting up to 600 s for its result")) << done.output;
    EXPECT_TRUE(printed(done, "Purpose[SUCCESS]")) << done.output;

    const std::string routed = run_.boardUntil("route 1 129", "switched", 90s);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

TEST(MakeRunBoard, ABadBoardDescriptionStopsTheRunWithTheLineThatIsWrong) {
    UnitRun run("dov_ports = 4\ncip 300 Server\n");
    if (!run.start() && run.noNetworkHere()) GTEST_SKIP() << run.launcher().output();
    const std::optional<int> status = run.launcher().awaitExit(60s);
    ASSERT_TRUE(status) << run.launcher().output();
    EXPECT_NE(0, *status);
    run.launcher().awaitOutputEnd(10s);
    EXPECT_NE(std::string::npos,
              run.launcher().output().find("board.conf, line 2: '300' is no port number"))
        << run.launcher().output();
}

}  // namespace
}  // namespace sim::run::test
