#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ProgramRunner.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using Outcome = platform::ProgramResult::Outcome;
using namespace std::chrono_literals;

class ProgramRunnerTest : public ::testing::Test {
protected:
    sim::TempBoardRoot root;
};

TEST_F(ProgramRunnerTest, ReportsHowTheProgramEnded) {
    root.writeFile("/bin/ok", "#!/bin/sh\nexit 0\n", 0755);
    root.writeFile("/bin/three", "#!/bin/sh\nexit 3\n", 0755);
    root.writeFile("/bin/killed", "#!/bin/sh\nkill -TERM $$\n", 0755);
    root.writeFile("/bin/plain", "not a program\n", 0644);

    struct Case {
        const char* program;
        Outcome outcome;
        int value;
    } cases[] = {
        {"/bin/ok", Outcome::Exited, 0},
        {"/bin/three", Outcome::Exited, 3},
        {"/bin/killed", Outcome::Signalled, SIGTERM},
        {"/bin/missing", Outcome::Failed, ENOENT},
        {"/bin/plain", Outcome::Failed, EACCES},
    };
    for (const Case& c : cases) {
        platform::ProgramResult r = platform::runProgram({c.program}, 10s);
        EXPECT_EQ(c.outcome, r.outcome) << c.program;
        EXPECT_EQ(c.value, r.value) << c.program;
        EXPECT_EQ(c.outcome == Outcome::Exited && c.value == 0, r.succeeded()) << c.program;
    }
}

TEST_F(ProgramRunnerTest, ArgumentsArriveAsGivenWithoutAShell) {
    root.writeFile("/bin/args",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KEL_ARGS_OUT\"\n",
                   0755);
    const std::string out = root.path() + "/args.txt";
    setenv("KEL_ARGS_OUT", out.c_str(), 1);
    platform::ProgramResult r =
        platform::runProgram({"/bin/args", "two words", "$(touch pwned)", "; rm -rf x", ""}, 10s);
    unsetenv("KEL_ARGS_OUT");
    ASSERT_TRUE(r.succeeded());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ("two words\n$(touch pwned)\n; rm -rf x\n\n", text.str());
}

TEST_F(ProgramRunnerTest, ProgramThatOutlivesItsLimitIsKilledWithItsChildren) {
    const std::string marker = root.path() + "/late";
    root.writeFile("/bin/slow", "#!/bin/sh\n(sleep 2; touch " + marker + ") &\nsleep 30\n", 0755);
    const auto start = std::chrono::steady_clock::now();
    platform::ProgramResult r = platform::runProgram({"/bin/slow"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Outcome::TimedOut, r.outcome);
    EXPECT_FALSE(r.succeeded());
    EXPECT_LT(took, 10s);
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::ifstream(marker).good()) << "a child of the timed-out program ran on";
}

TEST_F(ProgramRunnerTest, EmptyArgumentVectorIsRefused) {
    platform::ProgramResult r = platform::runProgram({}, 1s);
    EXPECT_EQ(Outcome::Failed, r.outcome);
    EXPECT_EQ(EINVAL, r.value);
}

}  // namespace
