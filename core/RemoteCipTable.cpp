#include "core/RemoteCipTable.h"

#include <algorithm>
#include <iterator>

void RemoteCipTable::add(const UID& cip, const UnicodeString& name, Device* kel) {
    names_.emplace(cip, name);
    reports_.emplace(cip, kel);
}

void RemoteCipTable::withdraw(const UID& cip, const Device* kel) {
    auto [first, last] = reports_.equal_range(cip);
    for (auto it = first; it != last;) {
        auto next = std::next(it);
        if (it->second == kel) reports_.erase(it);
        it = next;
    }
    if (reports_.count(cip) == 0) names_.erase(cip);
}

std::vector<RemoteCipTable::RemoteCip> RemoteCipTable::ofKel(const UID& kel) const {
    std::vector<RemoteCip> result;
    for (const auto& [cip, device] : reports_) {
        auto name = names_.find(cip);
        if (device->getUid() == kel && name != names_.end()) result.emplace_back(cip, name->second);
    }
    return result;
}

std::vector<RemoteCipTable::RemoteCip> RemoteCipTable::removeOfKel(const UID& kel) {
    std::vector<RemoteCip> result;
    for (auto it = reports_.begin(); it != reports_.end();) {
        auto next = std::next(it);
        if (it->second->getUid() == kel) {
            const UID cip = it->first;
            auto [first, last] = reports_.equal_range(cip);
            const bool reachedElsewhere = std::any_of(
                first, last, [&kel](const auto& entry) { return entry.second->getUid() != kel; });
            if (reachedElsewhere) {
                reports_.erase(it);
            } else if (std::none_of(result.begin(), result.end(),
                                    [&cip](const RemoteCip& r) { return r.first == cip; })) {
                auto name = names_.find(cip);
                result.emplace_back(cip, name != names_.end() ? name->second : UnicodeString());
            }
        }
        it = next;
    }
    return result;
}
