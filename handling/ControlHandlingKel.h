#pragma once

#include <chrono>

#include "dezedu/ControlMessageHandling.h"

class PersistDB;

// The unit's handling of received control, status and system messages: the
// reboot goes to the unit-control node, the clean-up program is run, logins
// are checked against the flash store, and each request that the unit
// answers is answered to its source on the port it arrived on. None of them
// is authenticated: the protocol carries no credentials for them. Runs on
// the communications thread, under the core lock that the packet factory
// holds around each message.
class ControlHandlingKel : public ControlMessageHandling {
public:
    // What START FTP SERVER runs, and how long it may take: message processing
    // waits for it.
    static constexpr const char* CLEANUP_PROGRAM = "/usr/bin/scripts/cleanup";
    static constexpr std::chrono::milliseconds CLEANUP_LIMIT = std::chrono::seconds(60);

    // Start-up hands in PersistDB::instance(); tests a store of their own and
    // a shorter limit.
    explicit ControlHandlingKel(PersistDB& store,
                                std::chrono::milliseconds cleanupLimit = CLEANUP_LIMIT)
        : store_(store), cleanupLimit_(cleanupLimit) {}

    // Both resets reboot (the reboot's result, no reply); START FTP SERVER
    // runs the clean-up program and is answered whatever it did.
    int process(const ControlKel& message) override;
    int process(const StatusRequestKel& message) override;
    int process(const SystemKel& message) override;
    // A device not yet known on the port is pinged after the answer.
    int process(const SystemLoginQueryKel& message) override;
    int process(const SystemDismissUserKel& message) override;
    int process(const SystemDismissServerKel& message) override;
    int process(const SystemDiscoveryKel& message) override;

private:
    void runCleanup() const;

    PersistDB& store_;
    std::chrono::milliseconds cleanupLimit_;
};
