#pragma once

#include "sim/board/NetworkSandbox.h"

namespace keltest {

// The private network of the whole test program. The unit's TCP server
// makes its listening socket once per process, in the network of its first
// start, so the tests of a program that start the communications share one
// network; the first call moves the calling thread (and every thread it
// starts afterwards) into it. A sandbox of its own made later in the same
// program would move the thread out again: such a program takes this one
// wherever it needs a network.
inline sim::NetworkSandbox& programNetwork() {
    static sim::NetworkSandbox network;
    return network;
}

}  // namespace keltest
