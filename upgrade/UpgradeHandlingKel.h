#pragma once

#include <chrono>

#include "dezedu/UpgradeMessageHandling.h"
#include "upgrade/Upgraders.h"

// The unit's handling of a received software upgrade request: START UPGRADE
// upgrades this unit (the outside flash programmer, then a reboot), or hands
// the request to the DOV or the CIP update, which reply themselves from their
// own threads. UPGRADE ENDED and unknown purposes are answered UNKNOWN_ERROR;
// a result code is never answered, so that two units cannot answer each
// other for ever. Requests carry no authentication: the protocol has none.
//
// Runs on the communications thread, which the packet factory calls it on
// after releasing the core lock: the DOV and CIP requests take the lock
// around what they read of the core and hand to the updates; the
// self-upgrade holds no lock, but holds that thread, uncancellable, for the
// whole run of the programmer, the pause and the reboot, so no other message
// is processed meanwhile.
class UpgradeHandlingKel : public UpgradeMessageHandling {
public:
    static constexpr const char* FLASH_PROGRAM = "/bin/flash";
    static constexpr const char* UPLOAD_FOLDER = "/home/adminupgrade_user";
    static constexpr const char* REBOOT_PROGRAM = "/sbin/reboot";
    // Far above what programming the flash takes: a programmer killed half
    // way would leave a half-programmed flash under a unit that runs on.
    static constexpr std::chrono::milliseconds FLASH_LIMIT = std::chrono::minutes(30);
    static constexpr std::chrono::milliseconds REBOOT_LIMIT = std::chrono::seconds(60);
    // Between the programmer's end and the reboot or the failure's reply.
    static constexpr std::chrono::milliseconds PAUSE = std::chrono::seconds(2);

    // Start-up hands in the unit's DOV and CIP updates; tests shorter limits.
    UpgradeHandlingKel(DovUpgrader& dov, CipUpgrader& cip,
                       std::chrono::milliseconds flashLimit = FLASH_LIMIT,
                       std::chrono::milliseconds rebootLimit = REBOOT_LIMIT)
        : dov_(dov), cip_(cip), flashLimit_(flashLimit), rebootLimit_(rebootLimit) {}

    // 1 in every case.
    int process(const SoftwareUpgradeKel& message) override;
    // Runs the flash programmer on the upload folder; 1 when it ended by
    // itself with 0 (kernel and ramdisk), 5 (ramdisk) or 10 (kernel), else 0.
    int flashThisUnit() const;

private:
    // Each gives the reply code, or -1 when the reply is sent elsewhere or already.
    int upgradeThisUnit(const SoftwareUpgradeKel& message) const;
    int upgradeDov(const SoftwareUpgradeKel& message);
    int upgradeCip(const SoftwareUpgradeKel& message);
    void reboot() const;

    DovUpgrader& dov_;
    CipUpgrader& cip_;
    std::chrono::milliseconds flashLimit_;
    std::chrono::milliseconds rebootLimit_;
};
