#pragma once

#include <cstdint>
#include <vector>

#include "dezedu/OutboundQueue.h"

namespace sim {

// Stands in for the communications controller: keeps every message queued
// while it lives, with its port.
class RecordingQueue : public OutboundQueue {
public:
    struct Sent {
        int port;
        std::vector<std::uint8_t> bytes;
    };

    RecordingQueue() { OutboundQueue::install(this); }
    ~RecordingQueue() override { OutboundQueue::install(nullptr); }
    RecordingQueue(const RecordingQueue&) = delete;
    RecordingQueue& operator=(const RecordingQueue&) = delete;

    void queueBytes(int port, int length, const std::uint8_t* bytes) override {
        sent.push_back({port, std::vector<std::uint8_t>(bytes, bytes + length)});
    }

    std::vector<Sent> sent;
};

}  // namespace sim
