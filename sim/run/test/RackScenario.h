#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "RackUnits.h"
#include "UnitRun.h"

namespace sim::run::test {

// How the inter-unit cables of a scenario's rack behave.
enum class CableFaults {
    NONE,
    // One burst in five lost on unit 1's cables to unit 2 and damaged on
    // unit 2's cables to unit 3, each way (whichever cable a route takes):
    // what the links' repeats must cover.
    EVERY_FIFTH,
};

inline void PrintTo(CableFaults faults, std::ostream* out) {
    *out << (faults == CableFaults::NONE ? "clean cables" : "one burst in five faulty");
}

// One scenario on its own running cascade of racks/cascade3.rack: stations on
// ports 1 and 2 of unit 1, unit 1's ports 129 and 130 cabled to unit 2's
// ports 1 and 2, unit 2's ports 129 and 130 to unit 3's ports 1 and 2,
// computers on ports 129 and 130 of unit 3. Each scenario runs with clean
// cables and with faulty ones.
class RackScenario : public ::testing::TestWithParam<CableFaults> {
protected:
    // The UIDs of unit 3's computers, as the boards' stations print them.
    static constexpr const char* SERVER_1 = "[0x01:0x0A:0x26:102129:0x10:0x10]";
    static constexpr const char* SERVER_2 = "[0x01:0x0A:0x26:102130:0x10:0x10]";

    // Starts the rack, waits until one broadcast finds all three units and
    // every unit has its links over the cables between them, and puts the
    // faults of the parameter on the cables.
    void SetUp() override;
    // A failed scenario shows what the rack printed.
    void TearDown() override;

    std::string board(int unit, const std::string& command) const {
        return run_.board(command, unit);
    }
    std::string until(int unit, const std::string& command, const std::string& text,
                      std::chrono::seconds within = std::chrono::seconds(60)) const;
    // Every unit's matrix, until each answer is what is expected of it,
    // whichever cables between units its switches take (see cablesBlind).
    void expectMatrices(const std::string& one, const std::string& two,
                        const std::string& three) const;
    // The station on unit 1's port `dov` routes to the computer on unit 3's
    // port `cip`, switched with its pod at every unit, and removes the route.
    void expectRouteThroughEveryUnit(int dov, int cip);
    // A route's answer at unit 1 is the one expected, whichever cable to unit
    // 2 it names (see cablesBlind).
    void expectSwitched(const std::string& expected, const std::string& answer) const;
    RunResult client(int unit, const std::string& command) const;
    // Asks a unit for its links until it does (or no longer does) list a
    // device, named by the serial number of its UID; whether it came to that.
    bool linksUntil(int unit, const std::string& serial, bool listed) const;
    // Asks the units for their links until both ends of every cable between
    // them list the unit at the far end, within the time; whether they came
    // to that. A route takes the first free cable a unit found: a scenario
    // that routes after a unit lost a cable waits for this first.
    bool cablesUntil(std::chrono::seconds within = std::chrono::seconds(60)) const;
    // Asks the units at both ends of the cable on a unit's port for their
    // links until neither end lists the unit at the far end, within the
    // time; whether they came to that. Each end finds a cable gone in its
    // own time: plugged again before one end saw the gap, that end keeps the
    // link the other has let go of (see RouteHandler's requests from a port
    // without a link). A scenario that plugs a cable again waits for this.
    bool cableGoneUntil(int unit, int port,
                        std::chrono::seconds within = std::chrono::seconds(30)) const;
    // One end of it: the unit's link on the port no longer leads to unit `far`.
    bool linkGoneUntil(int unit, int port, int far,
                       std::chrono::steady_clock::time_point deadline) const;
    // Whether unit 1 comes to hold no request pending, within the time:
    // station 2 asks for a computer that no unit has, which an idle unit
    // refuses as out of reach (5) and a busy one as busy (7).
    bool unitOneIdle(std::chrono::seconds within = std::chrono::seconds(30)) const;
    // Once a route goes through the cascade and unit 1 is idle, station 1
    // asks for unit 3's computer on port 129 and holds the route found
    // without adding it: every unit on the way holds the request meanwhile.
    // Fails fatally when it does not come to that.
    void askAndHold() const;
    // Asks a unit for its links until none has users; whether it came to that.
    bool linksUnusedUntil(int unit) const;
    // A route from unit 1's station on port 1 to unit 3's computer on port
    // 129, switched with its pod at every unit: what the scenarios that
    // lose a unit under a route start from.
    void routeThroughEveryUnit() const;
    // Every unit's matrix empty and no link with users; then the station on
    // unit 1's port 2 is granted that computer alone, through every unit.
    void expectNothingHeldThenGrantedAlone() const;
    // Asks a unit for its links until what the client prints does (or no
    // longer does) hold the text; whether it came to that.
    bool linksPrintUntil(int unit, const std::string& text, bool shown = true) const;
    // Asks a station for its events until it has heard each of the texts
    // (in any order, over as many answers as it takes); what it heard, the
    // events in order with ", " between them.
    std::string heardUntil(int unit, int dov, const std::vector<std::string>& texts,
                           std::chrono::seconds within = std::chrono::seconds(60)) const;
    // What the launcher and the units printed so far, for failure messages.
    std::string output() { return run_.launcher().output(); }

    UnitRun run_{shippedRack(), UnitRun::RACK};
};

}  // namespace sim::run::test
