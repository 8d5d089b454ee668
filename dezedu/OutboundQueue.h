#pragma once

#include <cstdint>

#include "dezedu/Installable.h"

// Where a sent message's bytes go: the communications controller queues them
// on the port. The process installs its one queue at start-up; until then a
// message that is sent is dropped with a diagnostic.
class OutboundQueue : public Installable<OutboundQueue> {
public:
    virtual ~OutboundQueue() = default;
    // Copies `length` bytes into the queue of `port`.
    virtual void queueBytes(int port, int length, const std::uint8_t* bytes) = 0;

    // Hands the bytes to the installed queue; without one, logs their drop
    // under CRITICAL_ERRORS.
    static void deliver(int port, int length, const std::uint8_t* bytes);
};
