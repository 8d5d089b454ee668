#pragma once

#include <cstdint>

#include "dezedu/Installable.h"

// Where a CIP's answers during a CIP upgrade go: the receive queue of the CIP
// update, which start-up installs.
class CipUpdateQueue : public Installable<CipUpdateQueue> {
public:
    virtual ~CipUpdateQueue() = default;
    // The bytes of a block request that arrived on `port`; 1 when they were
    // queued whole, else 0.
    virtual int queueBytes(int port, int length, const std::uint8_t* bytes) = 0;
};
