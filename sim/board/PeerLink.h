#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sim/board/Cable.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/PeerDevice.h"

namespace sim {

// Carries a PeerDevice's packets over a cable on its own thread, as the
// answering side of the link: where the unit polls (its CIP-side ports). A
// poll is answered with the device's next packet or an idle acknowledge,
// and a packet from the unit with an acknowledge; the device's packet is
// handed over once the unit acknowledges it.
class AnsweringLink {
public:
    AnsweringLink(Cable& cable, PeerDevice& device);
    AnsweringLink(const AnsweringLink&) = delete;
    AnsweringLink& operator=(const AnsweringLink&) = delete;
    ~AnsweringLink();

private:
    void run();

    LinkPeer link_;
    PeerDevice& device_;
    std::mutex lock_;
    bool stopping_ = false;
    std::thread thread_;
};

// The polling side of the link, where the unit answers (its DOV-side ports):
// every period the device's next packet is sent, or else a poll, whose data
// answer is acknowledged Ok and goes to the device (the unit's slave ignores
// the acknowledge; the update module's link socket waits for it before it
// sends the next packet). A frame left unanswered is sent again with the
// same sequence number.
class PollingLink {
public:
    PollingLink(Cable& cable, PeerDevice& device,
                std::chrono::milliseconds period = std::chrono::milliseconds(20));
    PollingLink(const PollingLink&) = delete;
    PollingLink& operator=(const PollingLink&) = delete;
    ~PollingLink();

private:
    void run();
    // One frame out and its answer; false when none came.
    bool exchange(std::uint8_t sequence);

    LinkPeer link_;
    PeerDevice& device_;
    const std::chrono::milliseconds period_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sim
