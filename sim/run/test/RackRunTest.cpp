/*
 * Starts the launcher on rack texts that each break a rule of the rack file, and checks that it
 * exits with status 1, prints the expected error and shows no sign of a board at work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "UnitRun.h"

namespace sim::run::test {
namespace {

using namespace std::chrono_literals;

TEST(RackFile, ABadLineStopsTheRackBeforeAnyUnitStartsAndIsNamed) {
    struct Case {
        const char* rack;
        const char* error;
    };
    // Lines count from 1, and a cable end used twice also names the line that took it first.
    const Case cases[] = {
        {"dov_ports = 4\n", "line 1: a board line before the first 'unit N'"},
        {"unit 1\nunit 0\n", "line 2: a unit is 'unit N', N from 1 to 99"},
        {"unit 1\nunit 1\n", "line 2: unit 1 is there already"},
        {"unit 1\ncable 1:129 2:1\n", "line 2: no unit 2 before this line"},
        {"unit 1\nunit 2\ncable 1:1 2:2\n",
         "line 3: a cable joins a CIP-side port (129 on) to a DOV-side port"},
        {"unit 1\nunit 2\ncable 1:129 2:1\ncable 1:129 2:2\n",
         "line 4: 1:129 is cabled already (line 3)"},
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
        // The launcher's exit does not mean its output has all been read. Both searches need the
        // whole of it, above all the one for a text that must be missing.
        run.launcher().awaitOutputEnd(10s);
        EXPECT_NE(std::string::npos, run.launcher().output().find(c.error))
            << c.rack << run.launcher().output();
        EXPECT_EQ(std::string::npos, run.launcher().output().find("board:")) << c.rack;
    }
}

}  // namespace
}  // namespace sim::run::test
