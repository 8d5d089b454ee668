/*
 * Keeps one route entry per station in a map keyed by UID, and answers by station through a lookup
 * or by port through a scan. The outgoing port is not stored but read from the borrowed Link at
 * each question. Entries therefore have to be dropped before their Link is deleted.
 */
#include "core/LinkUserTable.h"

#include <iterator>

namespace {

bool leavesBy(const LinkUserTable::Use& use, int outPort) {
    // An entry with a null Link leaves by no port, so it matches none.
    return use.link != nullptr && use.link->getPort() == outPort;
}

}  // namespace

bool LinkUserTable::add(const UID& dov, int inPort, Link* outLink) {
    return uses_.emplace(dov, Use{inPort, outLink}).second;
}

bool LinkUserTable::remove(const UID& dov, int inPort) {
    auto it = uses_.find(dov);
    if (it == uses_.end() || it->second.inPort != inPort) return false;
    uses_.erase(it);
    return true;
}

int LinkUserTable::removeAllOn(int inPort) {
    int removed = 0;
    for (auto it = uses_.begin(); it != uses_.end();) {
        // The successor is taken first because erasing invalidates the iterator to the erased
        // entry, though not the others in a map.
        auto next = std::next(it);
        if (it->second.inPort == inPort) {
            uses_.erase(it);
            ++removed;
        }
        it = next;
    }
    return removed;
}

void LinkUserTable::dropLink(const Link* link) {
    for (auto it = uses_.begin(); it != uses_.end();) {
        it = it->second.link == link ? uses_.erase(it) : std::next(it);
    }
}

bool LinkUserTable::uses(const UID& dov, int outPort) const {
    auto it = uses_.find(dov);
    return it != uses_.end() && leavesBy(it->second, outPort);
}

std::optional<UID> LinkUserTable::firstUsing(int outPort) const {
    for (const auto& [dov, use] : uses_) {
        if (leavesBy(use, outPort)) return dov;
    }
    return std::nullopt;
}

std::vector<UID> LinkUserTable::comingInOn(int inPort) const {
    std::vector<UID> dovs;
    for (const auto& [dov, use] : uses_) {
        if (use.inPort == inPort) dovs.push_back(dov);
    }
    return dovs;
}

Link* LinkUserTable::linkOf(const UID& dov) const {
    auto it = uses_.find(dov);
    return it != uses_.end() ? it->second.link : nullptr;
}
