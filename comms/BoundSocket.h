#pragma once

#include <cstdint>

#include "platform/UniqueFd.h"

// A server socket (datagram or stream) with SO_REUSEADDR, bound to every
// local address on a port; what failed on the way is reported for the
// server to log in its own words. The socket is usable either way.
struct BoundSocket {
    platform::UniqueFd fd;
    bool reuseSet = false;
    int bindError = 0;  // errno of the failed bind, 0 when bound
};

BoundSocket bindToEveryAddress(int type, std::uint16_t port);
