#pragma once

#include <map>
#include <mutex>

#include "comms/LinkServices.h"

// The layers above the link, as the tests set them: every port connected
// unless said otherwise, no pod held unless said otherwise.
class FakePortQueries : public PortQueries {
public:
    int isConnected(int port) override {
        std::lock_guard<std::mutex> guard(lock_);
        return disconnected_.count(port) == 0 ? 1 : 0;
    }
    int getPodPort(int port) override {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = podPorts_.find(port);
        return it == podPorts_.end() ? 0 : it->second;
    }

    void disconnect(int port) {
        std::lock_guard<std::mutex> guard(lock_);
        disconnected_[port] = true;
    }
    void holdPod(int port, int dovPort) {
        std::lock_guard<std::mutex> guard(lock_);
        podPorts_[port] = dovPort;
    }

private:
    std::mutex lock_;
    std::map<int, bool> disconnected_;
    std::map<int, int> podPorts_;
};
