/*
 * Searches one map keyed by input: outputOf finds its key directly, while inputsOf has to walk
 * every route.
 */
#include "core/SwitchedRouteTable.h"

int SwitchedRouteTable::outputOf(int inPort) const {
    auto it = routes_.find(inPort);
    return it != routes_.end() ? it->second : 0;
}

std::vector<int> SwitchedRouteTable::inputsOf(int outPort) const {
    std::vector<int> result;
    for (const auto& [in, out] : routes_) {
        if (out == outPort) result.push_back(in);
    }
    return result;
}
