#pragma once

#include <chrono>
#include <string>

#include "UnitRun.h"

namespace sim::run::test {

// The rack text with a "debug = <switches>" line after each unit's first
// line (switches e.g. "6 4").
std::string withDebug(const std::string& rack, const std::string& switches);

// The rack the repository ships, racks/cascade3.rack; with KEL_RACK_DEBUG
// set (e.g. "6 4"), each of its units with that debug line.
std::string shippedRack();

// Unit N of a rack is 10.77.0.N.
std::string unitAddress(int unit);

// Asks with the discovery query until units 1 to `units` have all answered,
// within the time; whether they did.
bool awaitRackUp(const UnitRun& rack, int units, std::chrono::seconds within);

}  // namespace sim::run::test
