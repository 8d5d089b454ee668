#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

// The run tests start programs from several threads at once (a station's
// traffic, an upgrade, the test itself); under the user-mode emulator such a
// start can hang before the program runs, which the start must get past.
TEST(RunProcess, ProgramsStartedFromManyThreadsAtOnceAllRunToTheirEnd) {
    constexpr int THREADS = 8;
    constexpr int RUNS = 25;
    std::vector<std::vector<RunResult>> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &results] {
            for (int run = 0; run < RUNS; ++run) {
                const std::string word = std::to_string(t) + "." + std::to_string(run);
                results[static_cast<std::size_t>(t)].push_back(runToEnd(
                    {"/bin/sh", "-c", "echo " + word + "; exit " + std::to_string(run % 3)}, {},
                    60s));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < THREADS; ++t) {
        for (int run = 0; run < RUNS; ++run) {
            const RunResult& result =
                results[static_cast<std::size_t>(t)][static_cast<std::size_t>(run)];
            EXPECT_EQ(run % 3, result.status)
                << "thread " << t << " run " << run << ": " << result.output;
            EXPECT_EQ(std::to_string(t) + "." + std::to_string(run) + "\n", result.output)
                << "thread " << t << " run " << run;
        }
    }
}

TEST(RunProcess, TheEnvironmentGivenReplacesTheTestsOwnAndAProgramThatCannotRunEndsWith127) {
    ::setenv("KEL_RUN_PROCESS_WORD", "mine", 1);
    const RunResult replaced = runToEnd({"/bin/sh", "-c", "echo $KEL_RUN_PROCESS_WORD"},
                                        {{"KEL_RUN_PROCESS_WORD", "given"}}, 60s);
    EXPECT_EQ(0, replaced.status);
    EXPECT_EQ("given\n", replaced.output);

    const RunResult missing = runToEnd({"/nonexistent/program"}, {}, 60s);
    EXPECT_EQ(127, missing.status) << missing.output;
}

}  // namespace
}  // namespace sim::run::test
