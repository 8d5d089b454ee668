#include <gtest/gtest.h>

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
    } while (routed.find("switched") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << run_.launcher().output();
    EXPECT_EQ("board: port 129 unplugged", run_.board("unplug 129"));
    EXPECT_EQ("board: port 129 plugged", run_.board("plug 129"));

    const std::size_t beforeReboot = run_.launcher().output().size();
    ASSERT_EQ(0, run_.client({"reboot"}).status);
    ASSERT_TRUE(run_.launcher().await("run: the unit rebooted (status 0): starting it again", beforeReboot, 60s))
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

// The board's flash programmer ends as flash-status in the board root says:
// a failure is answered after the pause and the unit runs on; a success is
// answered, then the unit reboots.
TEST_F(MakeRun, TheUnitUpgradesItselfThroughTheClientAndStartsAgain) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();
    const std::filesystem::path status = run_.folder() / "board" / "flash-status";

    std::ofstream(status) << "1\n";
    const RunResult failed = run_.client({"--timeout", "30000", "upgrade", "unit"});
    EXPECT_EQ(1, failed.status) << failed.output;
    EXPECT_TRUE(printed(failed, "Purpose[UNKNOWN ERROR]")) << failed.output;
    EXPECT_EQ(0, run_.client({"info"}).status) << "the unit runs on";

    std::ofstream(status) << "5\n";
    const std::size_t beforeReboot = run_.launcher().output().size();
    const RunResult done = run_.client({"--timeout", "30000", "upgrade", "unit"});
    EXPECT_EQ(0, done.status) << done.output;
    EXPECT_TRUE(printed(done, "Purpose[SUCCESS]")) << done.output;
    ASSERT_TRUE(run_.launcher().await("run: the unit rebooted (status 0): starting it again", beforeReboot, 60s))
        << run_.launcher().output();
    EXPECT_NE(std::string::npos, run_.launcher().output().find("Ramdisk has been programmed successfully", beforeReboot));
    EXPECT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

// The station on port 1 takes the image uploaded to the unit over its link,
// and its traffic flows again afterwards: it still takes a route.
TEST_F(MakeRun, TheStationIsUpgradedThroughTheClientAndRoutesAfter) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();
    placeDovImage(run_.folder() / "board");

    // Once the unit has met the station (the first request may come before).
    const std::size_t before = run_.launcher().output().size();
    const RunResult done = upgradeOnceKnown(run_, {"--timeout", "30000"}, "010A261000014041", 30s, 60s);
    EXPECT_EQ(0, done.status) << done.output << run_.launcher().output();
    EXPECT_TRUE(printed(done, "Purpose[SUCCESS]")) << done.output;
    EXPECT_NE(std::string::npos, run_.launcher().output().find("Transfer complete. Resetting remote device...", before))
        << run_.launcher().output();

    const std::string routed = run_.boardUntil("route 1 129", "switched", 60s);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << run_.launcher().output();

    EXPECT_EQ(0, run_.stop()) << run_.launcher().output();
}

// The pod on port 129 takes the application from the uploaded archive, restarts
// and is found again: it still takes a route. The unit's pauses around the
// transfer (6 s after the prepare, 25 s after the end) are real time here.
TEST_F(MakeRun, ThePodIsUpgradedThroughTheClientAndRoutesAfter) {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_EQ(0, run_.clientOnceAnswered({"info"}, 90s).status) << run_.launcher().output();
    placeCipArchive(run_.folder() / "board");

    const RunResult done = upgradeOnceKnown(run_, {"--timeout", "90000"}, "010A261001291010", 100s, 60s);
    EXPECT_EQ(0, done.status) << done.output << run_.launcher().output();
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
    EXPECT_NE(std::string::npos, run.launcher().output().find("board.conf, line 2: '300' is no port number"))
        << run.launcher().output();
}

}  // namespace
}  // namespace sim::run::test
