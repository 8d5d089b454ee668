/*
 * Drives a running three-unit rack through its boards' text commands and the client's link
 * reports, and turns the answers into test expectations. The units settle in their own time, so
 * the loops here ask, compare and ask again until a deadline, without a pause in between. Answers
 * that may name either of two parallel cables first go through one function that hides the choice.
 * SetUp brings up the rack and its links before it adds faults; the scenarios then build on the
 * idle, routed or held states that the helpers bring about.
 */
#include "RackScenario.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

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
const CableEnd CABLE_ENDS[] = {{1, 129, 2}, {1, 130, 2}, {2, 1, 1}, {2, 2, 1},
                               {2, 129, 3}, {2, 130, 3}, {3, 1, 2}, {3, 2, 2}};
// The same cables by their two ends: the upper unit's CIP-side port, the
// lower unit's DOV-side port.
const UnitCable CABLES[] = {
    {1, 129, 2, 1, true}, {1, 130, 2, 2, true}, {2, 129, 3, 1, true}, {2, 130, 3, 2, true}};

// A board's answer with the cables between units left out: a unit takes the
// free cable to the next unit that it found first, and a cable plugged again
// is found last, so which of the two a route takes is no scenario's to say.
// The ports of those cables (129 and 130 towards the unit below, 1 and 2
// from the unit above) read "cable", in a route's answer and in the
// switches of a matrix, which are then listed in order of that text.
std::string cablesBlind(int unit, const std::string& answer) {
    const auto blind = [unit](const std::string& port, bool output) {
        const bool cable = output ? unit < 3 && (port == "129" || port == "130")
                                  : unit > 1 && (port == "1" || port == "2");
        return cable ? std::string("cable") : port;
    };
    // The comma in the searched text ends the port number. In unit 1's answer "switched to port
    // 129, video and pod" becomes "switched to port cable, video and pod".
    for (const std::string port : {"129", "130"}) {
        const std::string switched = "switched to port " + port + ",";
        const std::size_t at = answer.find(switched);
        if (unit == 1 && at != std::string::npos) {
            return answer.substr(0, at) + "switched to port cable," +
                   answer.substr(at + switched.size());
        }
    }
    const std::string lead = "board: matrix: ";
    if (answer.compare(0, lead.size(), lead) != 0) return answer;
    // The switches: "IN->OUT SETTINGS", with ", " between them.
    std::vector<std::string> switches;
    std::size_t from = lead.size();
    while (from < answer.size()) {
        std::size_t end = answer.find(", ", from);
        if (end == std::string::npos) end = answer.size();
        const std::string one = answer.substr(from, end - from);
        const std::size_t arrow = one.find("->");
        const std::size_t blank = one.find(' ', arrow);
        // "nothing switched" has no arrow, so that answer comes back unchanged from here.
        if (arrow == std::string::npos || blank == std::string::npos) return answer;
        // "2->130 video and pod" becomes "2->cable video and pod" on unit 1, "cable->cable video
        // and pod" on unit 2 and "cable->130 video and pod" on unit 3: the ports of stations and
        // computers stay.
        switches.push_back(blind(one.substr(0, arrow), false) + "->" +
                           blind(one.substr(arrow + 2, blank - arrow - 2), true) +
                           one.substr(blank));
        from = end + 2;
    }
    // Sorted after the replacement, not before: otherwise the cable's hidden number would still
    // decide the order.
    std::sort(switches.begin(), switches.end());
    std::string text = lead;
    for (const std::string& one : switches) text += (text == lead ? "" : ", ") + one;
    return text;
}

// The serial number of unit N's UID, as its links print it.
std::string unitSerial(int unit) {
    return (unit < 10 ? "00000" : "0000") + std::to_string(unit);
}

}  // namespace

void RackScenario::SetUp() {
    if (!run_.start()) {
        // A machine that cannot give the launcher its network skips the scenario; any other failed
        // start fails it.
        if (run_.noNetworkHere()) GTEST_SKIP() << run_.launcher().output();
        FAIL() << "the launcher did not make the network:\n" << run_.launcher().output();
    }
    ASSERT_TRUE(awaitRackUp(run_, 3, 90s)) << run_.launcher().output();
    ASSERT_TRUE(cablesUntil());
    // The faults come last, so the rack comes up and finds its links over clean cables. Both
    // cables of a pair get the same fault, as a route may take either.
    if (GetParam() == CableFaults::EVERY_FIFTH) {
        for (const std::string port : {"129", "130"}) {
            ASSERT_EQ("board: fault " + port + ": one burst in 5 lost each way",
                      board(1, "fault " + port + " drop 5"));
            ASSERT_EQ("board: fault " + port + ": one burst in 5 damaged each way",
                      board(2, "fault " + port + " corrupt 5"));
        }
    }
}

void RackScenario::TearDown() {
    if (HasFailure() || std::getenv("KEL_RACK_DEBUG"))
        std::cout << "The rack printed:\n" << output();
}

std::string RackScenario::until(int unit, const std::string& command, const std::string& text,
                                std::chrono::seconds within) const {
    return run_.boardUntil(command, text, within, unit);
}

void RackScenario::expectMatrices(const std::string& one, const std::string& two,
                                  const std::string& three) const {
    int unit = 0;
    // Each unit gets 20 seconds of its own and is asked at least once. The last answer is the one
    // judged, and a mismatch also prints it unaltered.
    for (const std::string& expected : {one, two, three}) {
        ++unit;
        const std::string wanted = cablesBlind(unit, "board: matrix: " + expected);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::string answer;
        do {
            answer = board(unit, "matrix");
        } while (cablesBlind(unit, answer) != wanted &&
                 std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(wanted, cablesBlind(unit, answer)) << unit << ": " << answer;
    }
}

void RackScenario::expectRouteThroughEveryUnit(int dov, int cip) {
    const std::string station = std::to_string(dov);
    const std::string route = "route " + station + " 3:" + std::to_string(cip);
    expectSwitched("board: " + route + ": switched to port 129, video and pod",
                   until(1, route, "switched"));
    // Only unit 1 sees the station's own port. On units 2 and 3 the route arrives on a cable port,
    // written as 1 here and compared as "cable": for `dov` 2 and `cip` 130, unit 3 should show
    // 1->130.
    expectMatrices(station + "->129 video and pod", "1->129 video and pod",
                   "1->" + std::to_string(cip) + " video and pod");
    EXPECT_EQ("board: unroute " + station + ": removed", board(1, "unroute " + station));
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
}

void RackScenario::expectSwitched(const std::string& expected, const std::string& answer) const {
    EXPECT_EQ(cablesBlind(1, expected), cablesBlind(1, answer)) << answer;
}

RunResult RackScenario::client(int unit, const std::string& command) const {
    return run_.client({"--unit", unitAddress(unit), command});
}

bool RackScenario::linksUntil(int unit, const std::string& serial, bool listed) const {
    // The colons make the serial a whole field of the UID: ":102129:" is found in SERVER_1 but not
    // in SERVER_2.
    return linksPrintUntil(unit, ":" + serial + ":", listed);
}

bool RackScenario::cablesUntil(std::chrono::seconds within) const {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (int unit = 1; unit <= 3; ++unit) {
        const auto whole = [unit](const std::map<int, LinkEntry>& links) {
            for (const CableEnd& end : CABLE_ENDS) {
                const auto link = links.find(end.port);
                if (end.unit == unit &&
                    (link == links.end() || link->second.serial != unitSerial(end.far))) {
                    return false;
                }
            }
            return true;
        };
        // A report that cannot be read counts as an empty table, so the unit is asked again. The
        // deadline is one for all three units.
        while (
            !whole(readLinks(client(unit, "links").output).value_or(std::map<int, LinkEntry>()))) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
        }
    }
    return true;
}

bool RackScenario::cableGoneUntil(int unit, int port, std::chrono::seconds within) const {
    // The cable may be named from either end: unit 3, port 1 finds {2, 129, 3, 1}. A port without
    // such a cable gives false at once, without waiting.
    const auto cable = std::find_if(std::begin(CABLES), std::end(CABLES), [&](const UnitCable& c) {
        return (c.upper == unit && c.upperPort == port) || (c.lower == unit && c.lowerPort == port);
    });
    if (cable == std::end(CABLES)) return false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    return linkGoneUntil(cable->upper, cable->upperPort, cable->lower, deadline) &&
           linkGoneUntil(cable->lower, cable->lowerPort, cable->upper, deadline);
}

bool RackScenario::linkGoneUntil(int unit, int port, int far,
                                 std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        const std::optional<std::map<int, LinkEntry>> links =
            readLinks(client(unit, "links").output);
        // Only a readable report can prove the link gone; after an unreadable one the unit is
        // asked again. A link to another serial on this port counts as gone too.
        if (links) {
            const auto link = links->find(port);
            if (link == links->end() || link->second.serial != unitSerial(far)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

bool RackScenario::linksPrintUntil(int unit, const std::string& text, bool shown) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        const RunResult links = client(unit, "links");
        // A failed client's output may lack the text for that reason alone. Without the status
        // check it would pass for a link gone when `shown` is false.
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
            std::all_of(table->begin(), table->end(),
                        [](const auto& entry) { return entry.second.users == 0; })) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void RackScenario::routeThroughEveryUnit() const {
    const std::string answer = until(1, "route 1 3:129", "switched");
    // The expected text says "cable" already, as only the answer goes through cablesBlind. A
    // failed assertion returns from this helper alone: the calling test goes on unless it checks
    // for the failure itself.
    ASSERT_EQ("board: route 1 3:129: switched to port cable, video and pod", cablesBlind(1, answer))
        << answer;
    expectMatrices("1->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

void RackScenario::expectNothingHeldThenGrantedAlone() const {
    expectMatrices("nothing switched", "nothing switched", "nothing switched");
    for (int unit = 1; unit <= 3; ++unit) EXPECT_TRUE(linksUnusedUntil(unit)) << unit;
    expectSwitched("board: route 2 3:129 private: switched to port 129, video and pod",
                   until(1, "route 2 3:129 private", "switched", 90s));
    expectMatrices("2->129 video and pod", "1->129 video and pod", "1->129 video and pod");
}

void RackScenario::askAndHold() const {
    // This first route only proves that the way through the cascade is open, and it is removed
    // again. Unit 1 must then be idle before the question is asked, since a unit with a request
    // pending refuses as busy.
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
        // Cuts off the opening by its length: "board: events 1: " is 17 characters. The minimum
        // keeps substr from throwing on an answer shorter than that.
        const std::string events = answer.substr(std::min(answer.size(), opening.size()));
        if (events != "none") heard += (heard.empty() ? "" : ", ") + events;
    } while (!allHeard(heard) && std::chrono::steady_clock::now() < deadline);
    // When the time runs out the caller gets what was heard so far, and has to look for its texts
    // itself.
    return heard;
}

INSTANTIATE_TEST_SUITE_P(Cables, RackScenario,
                         ::testing::Values(CableFaults::NONE, CableFaults::EVERY_FIFTH),
                         [](const ::testing::TestParamInfo<CableFaults>& info) {
                             // These become part of the test names, where GoogleTest takes no
                             // spaces, so PrintTo's texts would not do.
                             return info.param == CableFaults::NONE ? "Clean"
                                                                    : "EveryFifthBurstFaulty";
                         });

}  // namespace sim::run::test
