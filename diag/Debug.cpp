/*
 * Keeps the switches that are on in two forms: a list in order of addition, guarded by the mutex,
 * and atomics that let isSet answer without the lock in the usual case. Adding, removing and
 * clearing change both forms under one lock, so they stay in step. Adding and removing then print
 * the list after releasing it.
 */
#include "diag/Debug.h"

#include <algorithm>
#include <string>

#include "diag/DebugLog.h"

namespace {

// The id is the index, so the order must match Debug::Switch. The trailing blanks separate the
// names on the printed line.
const char* printText(int id) {
    static const char* const texts[] = {
        "NONE ",       "CRITICAL_ERRORS ", "DEZEDU_LEVEL1 ",   "DEZEDU_LEVEL2 ",    "BDTP_ERRORS ",
        "BDTP_ALL ",   "ROUTES ",          "STATIC_DATABASE ", "DYNAMIC_DATABASE ", "ETHERNET ",
        "PERIPHERAL ", "OSD_LEVEL1 ",      "OSD_LEVEL2 ",      "OSD_LEVEL3 ",       "OSD_LEVEL4 ",
        "OSD_LEVEL5 ", "OSD_LEVEL6 ",      "OSD_LEVEL7 ",      "DISCOVERY  ",       "UPGRADES  ",
        "TIMING  ",    "BDTP_WARNINGS ",
    };
    constexpr int count = sizeof texts / sizeof texts[0];
    return id >= 0 && id < count ? texts[id] : "";
}

}  // namespace

Debug& Debug::instance() {
    static Debug debug;
    return debug;
}

bool Debug::isSet(int id) const {
    if (hasFlag(id)) return flags_[id].load(std::memory_order_relaxed);
    // A zero count means no id outside the table is on, which spares the lock and the search.
    if (othersOn_.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(switches_.begin(), switches_.end(), id) != switches_.end();
}

// Call with lock_ held and only on a real change: a repeated call would put othersOn_ out of step
// with the list.
void Debug::setFlag(int id, bool on) {
    if (hasFlag(id)) {
        flags_[id].store(on, std::memory_order_relaxed);
    } else {
        othersOn_.fetch_add(on ? 1 : -1, std::memory_order_relaxed);
    }
}

bool Debug::addSwitch(int id) {
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (std::find(switches_.begin(), switches_.end(), id) == switches_.end()) {
            switches_.push_back(id);
            setFlag(id, true);
            added = true;
        }
    }
    // printSwitches takes the same non-recursive mutex, so the guard's block must end first.
    printSwitches();
    return added;
}

bool Debug::removeSwitch(int id) {
    bool removed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find(switches_.begin(), switches_.end(), id);
        if (it != switches_.end()) {
            switches_.erase(it);
            setFlag(id, false);
            removed = true;
        }
    }
    printSwitches();
    return removed;
}

void Debug::clearSwitches() {
    std::lock_guard<std::mutex> guard(lock_);
    for (int id : switches_) setFlag(id, false);
    switches_.clear();
}

void Debug::printSwitches() const {
    std::string line = "Debug Current switches are :";
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (int id : switches_) line += printText(id);
    }
    writeLogLine(line);
}
