#pragma once

#include <cstdint>

#include "dezedu/Installable.h"

// Where a CIP's answers during a CIP upgrade go: the receive queue of the CIP
// update, which installs itself when it is built.
class CipUpdateQueue : public Installable<CipUpdateQueue> {
public:
    virtual ~CipUpdateQueue() = default;
    // 1 when the bytes were queued whole, else 0.
    virtual int queueBytes(int length, const std::uint8_t* bytes) = 0;
};
