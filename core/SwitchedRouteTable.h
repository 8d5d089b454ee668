#pragma once

#include <map>
#include <vector>

// The switches that route handling made on this unit's matrix: each
// DOV-side input to its one CIP-side output, in input order.
class SwitchedRouteTable {
public:
    // An input switched already keeps its output.
    void add(int inPort, int outPort) { routes_.emplace(inPort, outPort); }
    // False when the input has no route.
    bool remove(int inPort) { return routes_.erase(inPort) != 0; }
    // The input's output, 0 when it is not switched.
    int outputOf(int inPort) const;
    // The inputs switched to the output, in port order.
    std::vector<int> inputsOf(int outPort) const;
    bool isSwitched(int inPort) const { return routes_.count(inPort) != 0; }
    // Every input with its output.
    const std::map<int, int>& byInput() const { return routes_; }

private:
    std::map<int, int> routes_;
};
