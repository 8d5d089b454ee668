#pragma once

#include <cstdint>

#include "dezedu/Installable.h"

// The IPv4 address of the unit's network interface, as the network layer
// knows it; installed at start-up. Without one the address is 0.0.0.0.
class InterfaceAddress : public Installable<InterfaceAddress> {
public:
    virtual ~InterfaceAddress() = default;
    // Four bytes in network order; 0.0.0.0 when the interface has none.
    virtual void getIpAddress(std::uint8_t* out) = 0;
};
