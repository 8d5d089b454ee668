#pragma once

#include <cstdint>

// Where a sent message's bytes go: the communications controller queues them
// on the port. The process installs its one queue at start-up; until then a
// message that is sent is dropped with a diagnostic.
class OutboundQueue {
public:
    virtual ~OutboundQueue() = default;
    // Copies `length` bytes into the queue of `port`.
    virtual void queueBytes(int port, int length, const std::uint8_t* bytes) = 0;

    // nullptr uninstalls. The queue must outlive every send that may reach it.
    static void install(OutboundQueue* queue);
    static OutboundQueue* installed();
};
