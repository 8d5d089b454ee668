#include "RackScenario.h"

#include <cstdlib>
#include <iostream>

namespace sim::run::test {

using namespace std::chrono_literals;

void RackScenario::SetUp() {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_TRUE(awaitRackUp(run_, 3, 90s)) << run_.launcher().output();
    if (GetParam() == CableFaults::EVERY_FIFTH) {
        ASSERT_EQ("board: fault 129: one burst in 5 lost each way", board(1, "fault 129 drop 5"));
        ASSERT_EQ("board: fault 129: one burst in 5 damaged each way", board(2, "fault 129 corrupt 5"));
    }
}

void RackScenario::TearDown() {
    if (HasFailure() || std::getenv("KEL_RACK_DEBUG")) std::cout << "The rack printed:\n" << output();
}

bool RackScenario::printed(const RunResult& result, const std::string& text) {
    return result.output.find(text) != std::string::npos;
}

std::string RackScenario::until(int unit, const std::string& command, const std::string& text,
                                std::chrono::seconds within) const {
    return run_.boardUntil(command, text, within, unit);
}

void RackScenario::expectMatrices(const std::string& one, const std::string& two, const std::string& three) const {
    int unit = 0;
    for (const std::string& expected : {one, two, three}) {
        const std::string answer = until(++unit, "matrix", expected, 20s);
        EXPECT_NE(std::string::npos, answer.find("board: matrix: " + expected)) << unit << ": " << answer;
    }
}

RunResult RackScenario::client(int unit, const std::string& command) const {
    return run_.client({"--unit", unitAddress(unit), command});
}

bool RackScenario::linksUntil(int unit, const std::string& serial, bool listed) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        const RunResult links = client(unit, "links");
        if (links.status == 0 && printed(links, ":" + serial + ":") == listed) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

INSTANTIATE_TEST_SUITE_P(Cables, RackScenario, ::testing::Values(CableFaults::NONE, CableFaults::EVERY_FIFTH),
                         [](const ::testing::TestParamInfo<CableFaults>& info) {
                             return info.param == CableFaults::NONE ? "Clean" : "EveryFifthBurstFaulty";
                         });

}  // namespace sim::run::test
