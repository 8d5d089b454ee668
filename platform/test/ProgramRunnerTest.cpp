/*
 * Tests runProgram with small shell scripts written under a temporary board root. The tests cover
 * how an ending is reported, how arguments arrive, what happens to a program and its child at the
 * time limit, and an empty argument vector.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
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
    // In the script $$ is the shell's own process id, so the program itself ends by the signal.
    root.writeFile("/bin/killed", "#!/bin/sh\nkill -TERM $$\n", 0755);
    // Without an execute bit the start fails with EACCES, before the content matters.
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
    root.writeFile(
        "/bin/args",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KEL_ARGS_OUT\"\n", 0755);
    // A full host path, because the script's redirection goes straight to the system and not
    // through the board root.
    const std::string out = root.path() + "/args.txt";
    setenv("KEL_ARGS_OUT", out.c_str(), 1);
    platform::ProgramResult r =
        platform::runProgram({"/bin/args", "two words", "$(touch pwned)", "; rm -rf x", ""}, 10s);
    unsetenv("KEL_ARGS_OUT");
    ASSERT_TRUE(r.succeeded());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The empty last argument still arrives and prints as an empty line, hence the two newlines at
    // the end.
    EXPECT_EQ("two words\n$(touch pwned)\n; rm -rf x\n\n", text.str());
}

// A process that has ended: none of that id, or one that has ended and waits
// for its parent to collect it.
bool ended(pid_t pid) {
    // Signal 0 sends nothing and only checks that the process exists; an error other than ESRCH
    // means it does.
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the name in parentheses, as in "12 (sh) Z 1". The last ")" is sought
    // because the name may contain one.
    const std::size_t nameEnd = line.rfind(')');
    // An unreadable entry counts as ended: the process went away after the check above.
    return nameEnd == std::string::npos || line.compare(nameEnd, 4, ") Z ") == 0;
}

// The script starts a child that would create the marker after 2 s, records the child's id and
// then sleeps for 30 s, far beyond the 300 ms limit.
TEST_F(ProgramRunnerTest, ProgramThatOutlivesItsLimitIsKilledWithItsChildren) {
    const std::string marker = root.path() + "/late";
    const std::string child = root.path() + "/child";
    root.writeFile(
        "/bin/slow",
        "#!/bin/sh\n(sleep 2; touch " + marker + ") &\necho $! > " + child + "\nsleep 30\n", 0755);
    const auto start = std::chrono::steady_clock::now();
    platform::ProgramResult r = platform::runProgram({"/bin/slow"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Outcome::TimedOut, r.outcome);
    EXPECT_FALSE(r.succeeded());
    // Well below the script's 30 s, so the call cannot have waited for it to finish.
    EXPECT_LT(took, 10s);

    pid_t pid = 0;
    ASSERT_TRUE(std::ifstream(child) >> pid) << "the program's child never started";
    // A killed child may take a moment to disappear, so its end is polled for up to 10 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(ended(pid)) << "a child of the timed-out program runs on";
    // A child that ended by itself would pass the check above too, but it would have left the
    // marker.
    EXPECT_FALSE(std::ifstream(marker).good()) << "a child of the timed-out program ran on";
}

// With no argv[0] there is nothing to start, and the result carries EINVAL.
TEST_F(ProgramRunnerTest, EmptyArgumentVectorIsRefused) {
    platform::ProgramResult r = platform::runProgram({}, 1s);
    EXPECT_EQ(Outcome::Failed, r.outcome);
    EXPECT_EQ(EINVAL, r.value);
}

}  // namespace
