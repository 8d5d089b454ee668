#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "RunProcess.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The build's emulator words, joined by "|", in front of each built program.
std::vector<std::string> program(const char* path) {
    std::vector<std::string> words;
    std::stringstream list(KEL_EMULATOR);
    for (std::string word; std::getline(list, word, '|');) {
        if (!word.empty()) words.push_back(word);
    }
    words.push_back(path);
    return words;
}

// What `make run` does, in a run folder of the test's own: the launcher, the
// unit's program on a board with a user station on port 1 and a computer on
// port 129, and the client in the client end of the unit's network.
class MakeRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kel-run-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        runDir_ = pattern;
        fs::create_directories(runDir_ / "board");
        describeBoard("dov_ports = 4\ncip_ports = 8\ndov 1 Desk\ncip 129 Server\n");
    }
    void TearDown() override {
        unit_.reset();
        std::error_code ec;
        fs::remove_all(runDir_, ec);
    }

    void describeBoard(const std::string& text) const { std::ofstream(runDir_ / "board" / "board.conf") << text; }

    std::map<std::string, std::string> environment() const {
        return {{"KEL_RUN_DIR", runDir_.string()}, {"KEL_BOARD_ROOT", (runDir_ / "board").string()}};
    }

    // Starts the launcher; false (the test skipped) where no private network can be made.
    bool start() {
        std::vector<std::string> argv = {KEL_RUN_UNIT};
        for (const std::string& word : program(KEL_APP)) argv.push_back(word);
        unit_ = std::make_unique<RunProcess>(argv, environment());
        if (!unit_->await("run: board root", 0, 30s)) {
            const std::string out = unit_->output();
            if (out.find("cannot make a network namespace") != std::string::npos) return false;
            ADD_FAILURE() << "the launcher did not make the network:\n" << out;
        }
        return true;
    }

    RunResult client(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {KEL_UNIT_CLIENT};
        for (const std::string& word : program(KEL_CLIENT)) argv.push_back(word);
        argv.push_back("--timeout");
        argv.push_back("2000");
        argv.insert(argv.end(), args.begin(), args.end());
        return runToEnd(argv, environment(), 30s);
    }

    // The unit answers once its start-up is through: the client asks again
    // until it does, within the time.
    RunResult clientOnceAnswered(const std::vector<std::string>& args, std::chrono::seconds within) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        RunResult result = client(args);
        while (result.status != 0 && std::chrono::steady_clock::now() < deadline) result = client(args);
        return result;
    }

    // A board command and the board's answer line, within the time.
    std::string board(const std::string& command) const {
        const std::size_t from = unit_->output().size();
        const RunResult sent = runToEnd({KEL_UNIT_CONTROL, command}, environment(), 10s);
        EXPECT_EQ(0, sent.status) << sent.output;
        const std::string lead = command.rfind("route", 0) == 0 ? "board: " + command + ":" : "board: port";
        const std::optional<std::size_t> at = unit_->await(lead, from, 30s);
        if (!at) return "";
        unit_->await("\n", *at, 5s);
        const std::string out = unit_->output();
        return out.substr(*at, out.find('\n', *at) - *at);
    }

    // The launcher ended in order after Ctrl-C, with the unit's status.
    void stop() {
        unit_->signal(SIGINT);
        const std::optional<int> status = unit_->awaitExit(60s);
        ASSERT_TRUE(status) << unit_->output();
        EXPECT_EQ(0, *status) << unit_->output();
        unit_->awaitOutputEnd(10s);
        EXPECT_NE(std::string::npos, unit_->output().find("run: the unit stopped (status 0)")) << unit_->output();
    }

    fs::path runDir_;
    std::unique_ptr<RunProcess> unit_;
};

bool printed(const RunResult& result, const std::string& text) {
    return result.output.find(text) != std::string::npos;
}

TEST_F(MakeRun, TheUnitIsFoundLogsInRoutesAndKeepsItsUsersOverAReboot) {
    if (!start()) GTEST_SKIP() << "no private network can be made here: " << unit_->output();

    const RunResult found = clientOnceAnswered({"find"}, 90s);
    ASSERT_EQ(0, found.status) << found.output << unit_->output();
    EXPECT_TRUE(printed(found, "unit 10.77.0.1")) << found.output;

    RunResult users = client({"users"});
    ASSERT_EQ(0, users.status) << users.output;
    EXPECT_TRUE(printed(users, "admin")) << users.output;

    EXPECT_EQ(0, client({"login", "admin", KEL_ADMIN_PASSWORD}).status);
    EXPECT_EQ(1, client({"login", "admin", "wrong!"}).status);
    const RunResult added = client({"adduser", "operator", "secret", "1"});
    ASSERT_EQ(0, added.status) << added.output;

    // The unit routes once it has met both devices: the station asks again until then.
    std::string routed;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
        routed = board("route 1 129");
    } while (routed.find("switched") == std::string::npos && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ("board: route 1 129: switched, video and pod", routed) << unit_->output();

    EXPECT_EQ("board: port 129 unplugged", board("unplug 129"));
    EXPECT_EQ("board: port 129 plugged", board("plug 129"));

    const std::size_t beforeReboot = unit_->output().size();
    ASSERT_EQ(0, client({"reboot"}).status);
    ASSERT_TRUE(unit_->await("run: the unit rebooted (status 0): starting it again", beforeReboot, 60s))
        << unit_->output();

    users = clientOnceAnswered({"users"}, 90s);
    ASSERT_EQ(0, users.status) << users.output << unit_->output();
    EXPECT_TRUE(printed(users, "admin")) << users.output;
    EXPECT_TRUE(printed(users, "operator")) << users.output;
    EXPECT_EQ(0, client({"login", "operator", "secret"}).status);

    stop();
}

TEST_F(MakeRun, ABadBoardDescriptionStopsTheRunWithTheLineThatIsWrong) {
    describeBoard("dov_ports = 4\ncip 300 Server\n");
    if (!start()) GTEST_SKIP() << "no private network can be made here: " << unit_->output();
    const std::optional<int> status = unit_->awaitExit(60s);
    ASSERT_TRUE(status) << unit_->output();
    EXPECT_NE(0, *status);
    unit_->awaitOutputEnd(10s);
    EXPECT_NE(std::string::npos, unit_->output().find("board.conf, line 2: '300' is no port number"))
        << unit_->output();
}

}  // namespace
}  // namespace sim::run::test
