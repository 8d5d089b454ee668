/*
 * Guards one map with one mutex, held for each whole call.
 */
#include "core/PodPorts.h"

// Looks up with find, so asking about an unknown output adds no entry.
int PodPorts::get(int outPort) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = ports_.find(outPort);
    return it != ports_.end() ? it->second : 0;
}

void PodPorts::set(int outPort, int podPort) {
    std::lock_guard<std::mutex> hold(lock_);
    ports_[outPort] = podPort;
}

void PodPorts::erase(int outPort) {
    std::lock_guard<std::mutex> hold(lock_);
    ports_.erase(outPort);
}
