#pragma once

#include <cstdint>

// Where a CIP's answers during a CIP upgrade go: the receive queue of the CIP
// update, which installs itself when it is built.
class CipUpdateQueue {
public:
    virtual ~CipUpdateQueue() = default;
    // 1 when the bytes were queued whole, else 0.
    virtual int queueBytes(int length, const std::uint8_t* bytes) = 0;

    // nullptr uninstalls. The queue must outlive every message that may reach it.
    static void install(CipUpdateQueue* queue);
    static CipUpdateQueue* installed();
};
