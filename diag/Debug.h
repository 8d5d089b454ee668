#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// The registry of debug switches that are on. Every diagnostic line of the
// application is written only when its switch is set.
class Debug {
public:
    enum Switch {
        NONE = 0,
        CRITICAL_ERRORS = 1,
        DEZEDU_LEVEL1 = 2,
        DEZEDU_LEVEL2 = 3,
        BDTP_ERRORS = 4,
        BDTP_ALL = 5,
        ROUTES = 6,
        STATIC_DATABASE = 7,
        DYNAMIC_DATABASE = 8,
        ETHERNET = 9,
        PERIPHERAL = 10,
        OSD_LEVEL1 = 11,
        OSD_LEVEL2 = 12,
        OSD_LEVEL3 = 13,
        OSD_LEVEL4 = 14,
        OSD_LEVEL5 = 15,
        OSD_LEVEL6 = 16,
        OSD_LEVEL7 = 17,
        DISCOVERY = 18,
        UPGRADES = 19,
        TIMING = 20,
        BDTP_WARNINGS = 21,
    };

    static Debug& instance();

    Debug(const Debug&) = delete;
    Debug& operator=(const Debug&) = delete;

    // Safe from any thread while another changes the switches.
    bool isSet(int id) const;
    // Both print the list afterwards; false when there was nothing to change.
    bool addSwitch(int id);
    bool removeSwitch(int id);
    void clearSwitches();
    void printSwitches() const;

private:
    // Switch ids that a message or the stored record can carry; the flag of
    // each is read without a lock.
    static constexpr int FLAG_COUNT = 256;

    Debug() = default;
    static bool hasFlag(int id) { return id >= 0 && id < FLAG_COUNT; }
    void setFlag(int id, bool on);

    mutable std::mutex lock_;    // guards switches_; never held while writing output
    std::vector<int> switches_;  // in the order they were added
    std::array<std::atomic<bool>, FLAG_COUNT> flags_{};
    std::atomic<int> othersOn_{0};  // ids outside the flag table that are on
};
