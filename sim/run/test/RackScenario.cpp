#include "RackScenario.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

#include "RackTables.h"

#include "RackTables.h"

namespace sim::run::test {

using namespace std::chrono_literals;

namespace {

// Each end of the rack's cables between units: the unit, its port, and the
// unit at the far end.
struct CableEnd {
    int unit;
    int port;
    int far;
};
const CableEnd CABLE_ENDS[] = {{1, 129, 2}, {1, 130, 2}, {2, 1, 1},   {2, 2, 1},
                               {2, 129, 3}, {2, 130, 3}, {3, 1, 2}, {3, 2, 2}};

// The serial number of unit N's UID, as its links print it.
std::string unitSerial(int unit) { return (unit < 10 ? "00000" : "0000") + std::to_string(unit); }

}  // namespace

void RackScenario::SetUp() {
    if (!run_.start()) {
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_TRUE(awaitRackUp(run_, 3, 90s)) << run_.launcher().output();
    ASSERT_TRUE(cablesUntil());
    if (GetParam() == CableFaults::EVERY_FIFTH) {
        ASSERT_EQ("board: fault 129: one burst in 5 lost each way", board(1, "fault 129 drop 5"));
        ASSERT_EQ("board: fault 129: one burst in 5 damaged each way", board(2, "fault 129 corrupt 5"));
    }
}

void RackScenario::TearDown() {
    if (HasFailure() || std::getenv("KEL_RACK_DEBUG")) std::cout << "The rack printed:\n" << output();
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

void RackScenario::expectRouteThroughEveryUnit(int dov, int cip) {
    const std::string station = std::to_string(dov);
    const std::string route = "route " + station + " 3:" + std::to_string(cip);
    EXPECT_EQ("board: " + route + ": switched to port 129, video and pod", until(1, route, "switched"));
    expectMatrices(station + "->129 video and pod", "1->129 video and pod",
                   "1->" + std::to_string(cip) + " video and pod");
    EXPECT_EQ("board: unroute " + station + ": removed", board(1, "unroute " + station));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
}

RunResult RackScenario::client(int unit, const std::string& command) const {
    return run_.client({"--unit", unitAddress(unit), command});
}

bool RackScenario::linksUntil(int unit, const std::string& serial, bool listed) const {
    return linksPrintUntil(unit, ":" + serial + ":", listed);
}

bool RackScenario::cablesUntil(std::chrono::seconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (int unit = 1; unit <= 3; ++unit) {
        const auto whole = [unit](const std::map<int, LinkEntry>& links) {
            for (const CableEnd& end : CABLE_ENDS) {
                const auto link = links.find(end.port);
                if (end.unit == unit && (link == links.end() || link->second.serial != unitSerial(end.far))) {
                    return false;
                }
            }
            return true;
        };
        while (!whole(readLinks(client(unit, "links").output).value_or(std::map<int, LinkEntry>()))) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
    }
    return true;
}

bool RackScenario::linksPrintUntil(int unit, const std::string& text, bool shown) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        const RunResult links = client(unit, "links");
        if (links.status == 0 && printed(links, text) == shown) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool RackScenario::linksUnusedUntil(int unit) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        const RunResult links = client(unit, "links");
        const std::optional<std::map<int, LinkEntry>> table = readLinks(links.output);
        if (links.status == 0 && table &&
            std::all_of(table->begin(), table->end(), [](const auto& entry) { return entry.second.users == 0; })) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void RackScenario::routeThroughEveryUnit() const {
    ASSERT_EQ("board: route 1 3:129: switched to port 129, video and pod", until(1, "route 1 3:129", "switched"));
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

void RackScenario::expectNothingHeldThenGrantedAlone() const {
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
    for (int unit = 1; unit <= 3; ++unit) EXPECT_TRUE(linksUnusedUntil(unit)) << unit;
    EXPECT_EQ("board: route 2 3:129 private: switched to port 129, video and pod",
              until(1, "route 2 3:129 private", "switched", 90s));
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

void RackScenario::askAndHold() const {
    ASSERT_NE(std::string::npos, until(1, "route 1 3:129", "switched", 90s).find("switched"));
    ASSERT_EQ("board: unroute 1: removed", board(1, "unroute 1"));
    ASSERT_TRUE(unitOneIdle());
    ASSERT_EQ("board: ask 1 3:129: asked", board(1, "ask 1 3:129"));
    ASSERT_EQ("board: answer 1: route found, not added", until(1, "answer 1", "found", 30s));
}

bool RackScenario::unitOneIdle(std::chrono::seconds within) const {
    const std::string refused = "board: route 2 3:131: refused: PATH NOT AVAILABLE (5)";
    return until(1, "route 2 3:131", refused, within) == refused;
}

std::string RackScenario::heardUntil(int unit, int dov, const std::vector<std::string>& texts,
                                    std::chrono::seconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    const auto allHeard = [&texts](const std::string& heard) {
        for (const std::string& text : texts) {
            if (heard.find(text) == std::string::npos) return false;
        }
        return true;
    };
    const std::string asked = "events " + std::to_string(dov);
    const std::string opening = "board: " + asked + ": ";
    std::string heard;
    do {
        const std::string answer = board(unit, asked);
        const std::string events = answer.substr(std::min(answer.size(), opening.size()));
        if (events != "none") heard += (heard.empty() ? "" : ", ") + events;
    } while (!allHeard(heard) && std::chrono::steady_clock::now() < deadline);
    return heard;
}

INSTANTIATE_TEST_SUITE_P(Cables, RackScenario, ::testing::Values(CableFaults::NONE, CableFaults::EVERY_FIFTH),
                         [](const ::testing::TestParamInfo<CableFaults>& info) {
                             return info.param == CableFaults::NONE ? "Clean" : "EveryFifthBurstFaulty";
                         });

}  // namespace sim::run::test
