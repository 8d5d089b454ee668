#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "UnitRun.h"

namespace sim::run::test {

// Unit N of a rack is 10.77.0.N.
std::string unitAddress(int unit);

// Asks with the discovery query until units 1 to `units` have all answered,
// within the time; whether they did.
bool awaitRackUp(const UnitRun& rack, int units, std::chrono::seconds within);

// Unit `unit`'s program as the rack's launcher last started it, if it did.
std::optional<pid_t> rackUnitProcess(const UnitRun& rack, int unit);

}  // namespace sim::run::test
