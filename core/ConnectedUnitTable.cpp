/*
 * Keeps borrowed Links in a multimap keyed by UID, so entries of one unit sit next to each other
 * in the order they were added. Removing an entry does not delete its Link.
 */
#include "core/ConnectedUnitTable.h"

#include <algorithm>

bool ConnectedUnitTable::add(const UID& unit, Link* link) {
    if (cables_ == ONE_CABLE && contains(unit)) return false;
    units_.emplace(unit, link);
    return true;
}

bool ConnectedUnitTable::remove(const Link* link) {
    // The Link is matched by pointer, so a KEL's other cables keep their entries.
    auto it = std::find_if(units_.begin(), units_.end(),
                           [link](const auto& entry) { return entry.second == link; });
    if (it == units_.end()) return false;
    units_.erase(it);
    return true;
}

Link* ConnectedUnitTable::find(const UID& unit) const {
    auto [first, last] = units_.equal_range(unit);
    return first != last ? first->second : nullptr;
}

std::vector<Link*> ConnectedUnitTable::links() const {
    std::vector<Link*> result;
    for (const auto& entry : units_) result.push_back(entry.second);
    return result;
}

std::vector<Link*> ConnectedUnitTable::firstLinks() const {
    std::vector<Link*> result;
    // upper_bound jumps past the unit's remaining entries: A, A, B yields the first A, then B.
    for (auto it = units_.begin(); it != units_.end(); it = units_.upper_bound(it->first)) {
        result.push_back(it->second);
    }
    return result;
}
