/*
 * Answers a link's questions from two tables that a test fills through disconnect and holdPod, and
 * keeps each packet handed to queueBytes until requeued reads the record. One mutex guards all of
 * it, so a test can change or read the state while other threads call in.
 */
#pragma once

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "comms/LinkServices.h"

// The layers above the link, as the tests set them: every port connected
// unless said otherwise, no pod held, packets queued again recorded.
class FakeLinkServices : public LinkServices {
public:
    int isConnected(int port) override {
        std::lock_guard<std::mutex> guard(lock_);
        return disconnected_.count(port) == 0 ? 1 : 0;
    }
    int getPodPort(int port) override {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = podPorts_.find(port);
        // A port held by 0 reads the same as one with no entry.
        return it == podPorts_.end() ? 0 : it->second;
    }
    void queueBytes(int port, int length, const std::uint8_t* bytes) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Copies the bytes, so the record doesn't depend on the caller's buffer afterwards.
        requeued_.emplace_back(port, std::vector<std::uint8_t>(bytes, bytes + length));
    }

    void disconnect(int port) {
        std::lock_guard<std::mutex> guard(lock_);
        disconnected_[port] = true;
    }
    void holdPod(int port, int dovPort) {
        std::lock_guard<std::mutex> guard(lock_);
        podPorts_[port] = dovPort;
    }
    std::vector<std::pair<int, std::vector<std::uint8_t>>> requeued() {
        std::lock_guard<std::mutex> guard(lock_);
        // The copy is made under the lock, so later packets don't disturb the caller's list.
        return requeued_;
    }

private:
    std::mutex lock_;
    std::map<int, bool> disconnected_;
    std::map<int, int> podPorts_;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> requeued_;
};
