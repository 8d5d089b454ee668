#pragma once

#include <vector>

#include "dezedu/UID.h"

namespace keltest {

// The live database and the route state belong to the process, so every test
// of a program shares them. This takes out of them what a test and the unit
// under it left there, through their own operations: the pending route
// request ends, the pod data of every output goes and so do the pod requests
// of `stations` (the user stations the test named); then the switched routes,
// the stations using links, the CIPs reported by cascaded units, the cabled
// devices with their links, and the port map. A failure tells what stayed.
// The unit's threads have stopped, or the caller holds the core lock.
void cleanUpCore(const std::vector<UID>& stations);

}  // namespace keltest
