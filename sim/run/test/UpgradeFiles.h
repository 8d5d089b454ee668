#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "UnitRun.h"

namespace sim::run::test {

// A valid station firmware image of `size` bytes, as the unit's DOV upgrade
// reads it from the upload folder of the board root.
void placeDovImage(const std::filesystem::path& boardRoot, std::size_t size = 1000);
// An archive with a pod application, as the unit's CIP upgrade unpacks it
// from the upload folder of the board root.
void placeCipArchive(const std::filesystem::path& boardRoot);

// The build's sample upgrade files (`make upgrade-files`) in the upload
// folder of the board root; how the program ended.
RunResult writeSampleUpgradeFiles(const std::filesystem::path& boardRoot);

// The client's `upgrade` (with `args` before it: the unit, a --timeout; the
// client's own wait without one) of a device, asked again while the unit
// answers that it knows no such device (it has not met the device yet),
// within the time; the last answer. `limit`: how long one client run may take.
RunResult upgradeOnceKnown(const UnitRun& run, const std::vector<std::string>& args,
                           const std::string& target, std::chrono::seconds limit,
                           std::chrono::seconds within);

}  // namespace sim::run::test
