#pragma once

#include <map>
#include <mutex>

// A copy of which DOV-side port holds the pod of each CIP-side port, for the
// threads that must not take the core lock (the CIP-side link master holds
// DeviceComms, which the core lock's holder may wait for). The core changes
// it with its saved pod data; its lock is a leaf.
class PodPorts {
public:
    // The pod port of the output, 0 when none.
    int get(int outPort) const;
    void set(int outPort, int podPort);
    void erase(int outPort);

private:
    mutable std::mutex lock_;
    std::map<int, int> ports_;
};
