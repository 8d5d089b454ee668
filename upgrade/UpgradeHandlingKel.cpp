/*
 * Handles a software upgrade message: picks the target, starts or runs the upgrade, and sees that
 * the requester gets an answer. This unit is flashed on the calling thread and then rebooted,
 * while DOV and CIP upgrades are handed to upgraders that work on after the call returns. Each
 * helper returns either a result code, which process() sends back, or NO_REPLY when the answer is
 * sent elsewhere. The DOV and CIP paths hold the core lock while they look up the port and fill in
 * the request; the flash path holds none.
 */
#include "upgrade/UpgradeHandlingKel.h"

#include <string>

#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/SoftwareUpgrade.h"
#include "diag/DebugLog.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ProgramRunner.h"

namespace {

// Tells process() to send nothing, because the answer has gone out already, is left to an
// upgrader, or is not due. It is negative to stay apart from the result codes.
constexpr int NO_REPLY = -1;

// Result codes lie in two separate ranges. The purpose is unsigned, so the first test covers 0 up
// to UNKNOWN_ERROR without a lower bound.
bool isResultCode(std::uint32_t purpose) {
    return purpose <= SoftwareUpgrade::UNKNOWN_ERROR ||
           (purpose >= SoftwareUpgrade::SWUpgrade_CIP_DATALINK_DOWN &&
            purpose <= SoftwareUpgrade::SWUpgrade_CIP_UPDATE_FAILED);
}

// The port the message came in on, which is also where its reply goes out.
int arrival(const SoftwareUpgradeKel& message) {
    return static_cast<int>(message.getPort());
}

}  // namespace

// Returns 1 in every case; a failed or refused upgrade shows only in the reply and the log.
int UpgradeHandlingKel::process(const SoftwareUpgradeKel& m) {
    // A stop waits for the whole of it: a programmer ended half way would
    // leave a half-programmed flash, and a request half handled no reply.
    const platform::NoCancellation uncancellable;
    // This start value is what a requester gets when the purpose is neither known nor a result
    // code.
    int code = SoftwareUpgrade::UNKNOWN_ERROR;
    const std::uint32_t purpose = m.getPurpose();
    if (purpose == SoftwareUpgrade::START_UPGRADE) {
        const std::uint32_t type = m.getTargetUid().getType();
        // Tested before the type, so a message whose target equals its destination flashes this
        // unit whatever type the UID has. The comparison uses the message's own destination field.
        if (m.getTargetUid() == m.getDestination()) {
            code = upgradeThisUnit(m);
        } else if (type == UID::DOV || type == UID::EVERY_DOV) {
            code = upgradeDov(m);
        } else if (type == UID::CIP || type == UID::BROADCAST) {
            code = upgradeCip(m);
        } else {
            DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  Invalid or UnSupported "
                                       << "Target Device Type selected for Upgrade.";
            code = SoftwareUpgrade::INVALID_DEVICE;
        }
    } else if (purpose == SoftwareUpgrade::UPGRADE_ENDED) {
        DebugLog(DebugLog::ALWAYS)
            << "SoftwareUpgradeKel::process  -  Upgrade_Ended Packet Received.";
    } else {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  Invalid 'Purpose' field.";
        // A result code is itself the answer to some upgrade, so replying to it would answer an
        // answer.
        if (isResultCode(purpose)) {
            DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  upgrade result 0x"
                                       << std::hex << purpose << " received: not answered.";
            code = NO_REPLY;
        }
    }
    if (code != NO_REPLY) {
        DezeduHandlerKel::instance().replySoftwareUpgradeEnded(arrival(m), m.getSource(),
                                                               m.getTargetUid(), code);
    }
    return 1;
}

// Holds no lock: the hot-plug thread and the CIP update get at the core meanwhile.
int UpgradeHandlingKel::upgradeThisUnit(const SoftwareUpgradeKel& m) const {
    DebugLog(DebugLog::ALWAYS) << "SoftwareupgradeKel::process  -  Upgrade this KEL : ";
    const bool flashed = flashThisUnit() == 1;
    // SUCCESS has to be sent here and not by process(), since the reboot follows before this
    // method returns. It therefore tells the requester that the flash worked, not that the unit
    // came up again.
    if (flashed) {
        DezeduHandlerKel::instance().replySoftwareUpgradeEnded(
            arrival(m), m.getSource(), m.getTargetUid(), SoftwareUpgrade::SUCCESS);
    }
    // The pause comes on both paths: between the reply and the reboot after a good flash, and
    // before the error reply after a bad one.
    platform::clock().sleepFor(PAUSE);
    if (!flashed) {
        DebugLog(DebugLog::ALWAYS)
            << "SoftwareUpgradeKel::process  -  cannot reboot: upgrade failed";
        return SoftwareUpgrade::UNKNOWN_ERROR;
    }
    reboot();
    // Returned even when the reboot program failed, because SUCCESS has been sent and a second
    // reply would contradict it.
    return NO_REPLY;
}

int UpgradeHandlingKel::upgradeDov(const SoftwareUpgradeKel& m) {
    DebugLog(DebugLog::ALWAYS) << "SoftwareupgradeKel::process  -  Upgrade DOV selected ";
    // Held to the end of the method. The upgrader's setters are separate calls, so the core lock
    // is what keeps two requests coming through here from mixing their fields.
    const CoreLockHolder core;
    DynamicDB& db = DynamicDB::instance();
    const int port = db.getPortOfDevice(m.getTargetUid());
    // Port 0 means the database knows no port for this UID. It must not go further, as the device
    // path is built from the port less one.
    if (port == 0 || db.isDovSidePort(port) == 0) {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  No Such DOV Connected.";
        return SoftwareUpgrade::INVALID_DEVICE;
    }
    // Refuses before the setters run, so a request that cannot start does not overwrite the stored
    // one. startUpdate() still has the last word.
    if (dov_.isUpdating()) {
        DebugLog(DebugLog::ALWAYS)
            << "SoftwareUpgradeKel::process  -  a DOV upgrade runs already: refused.";
        return SoftwareUpgrade::UNKNOWN_ERROR;
    }
    // All four values must be in place before startUpdate(), which copies them for its thread; a
    // later change would reach only the next upgrade.
    dov_.setPortNum(port);
    dov_.setTargetUid(m.getTargetUid());
    dov_.setReplyPort(arrival(m));
    dov_.setRequesterUid(m.getSource());
    // With no thread running nobody else would reply, so the error goes back to process(). Once
    // started, the update thread replies with the module's result.
    if (dov_.startUpdate() == 0) return SoftwareUpgrade::UNKNOWN_ERROR;
    return NO_REPLY;
}

// Goes through the same steps as upgradeDov(), with the update files unpacked and the CIP's name
// looked up in between. The core lock is held during the unpacking as well, so other users of the
// core wait for it.
int UpgradeHandlingKel::upgradeCip(const SoftwareUpgradeKel& m) {
    DebugLog(DebugLog::ALWAYS) << "SoftwareupgradeKel::process  -  Upgrade CIP selected ";
    const CoreLockHolder core;
    DynamicDB& db = DynamicDB::instance();
    const int port = db.getPortOfDevice(m.getTargetUid());
    DebugLog(DebugLog::ALWAYS) << "SwUpgradeKel - Target PortNum-after retrieve Dynamic DB = 0x"
                               << std::hex << port;
    if (db.isCipSidePort(port) == 0) {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  No Such CIP Connected.";
        return SoftwareUpgrade::INVALID_DEVICE;
    }
    // Checked before the unpacking, so a second request does not unpack files while an update is
    // at work.
    if (cip_.isUpdating()) {
        DebugLog(DebugLog::ALWAYS)
            << "SoftwareUpgradeKel::process  -  a CIP upgrade runs already: refused.";
        return SoftwareUpgrade::UNKNOWN_ERROR;
    }
    DebugLog(DebugLog::ALWAYS) << "SoftwareupgradeKel::process  - Valid CIP...  ";
    if (cip_.untarAndVerifyUpdateFiles() == 0) {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process - Unable to Untar Update File - "
                                   << "Invalid/Non-Existant File.";
        return SoftwareUpgrade::INVALID_UPDATE_FILE;
    }
    UnicodeString name;
    const std::pair<int, UnicodeString> found = db.getLocalCipName(m.getTargetUid());
    // A missing name does not stop the upgrade: the name stays empty and is passed on like that.
    if (found.first == 1) {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel - Retrieved CipName from Dynamic DB";
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel - Cip TagetName = " << found.second;
        name = found.second;
    } else {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel - Failed to get CipName from Dynamic DB";
    }
    cip_.setCipName(name);
    cip_.setTargetUid(m.getTargetUid());
    DebugLog(DebugLog::ALWAYS) << "SwUpgradeKel - Target PortNum - before setTarget...= "
                               << std::hex << port;
    cip_.setRequesterUid(m.getSource());
    cip_.setTargetPort(port);
    cip_.setReplyPort(arrival(m));
    if (cip_.startUpdate() == 0) return SoftwareUpgrade::UNKNOWN_ERROR;
    // The upgrader has been given the requester and the reply port, so the answer is left to it.
    return NO_REPLY;
}

// Returns 1 when the flash program reported something programmed, else 0. It blocks the caller
// while the program runs, under the limit flashLimit_.
int UpgradeHandlingKel::flashThisUnit() const {
    DebugLog(DebugLog::ALWAYS) << " ..calling the system flash program now...";
    const platform::ProgramResult result =
        platform::runProgram({FLASH_PROGRAM, platform::boardPath(UPLOAD_FOLDER)}, flashLimit_);
    // Without a normal exit there is no exit code to judge, so this counts as failure. The value
    // is logged only for a signal, where it has a meaning of its own.
    if (result.outcome != platform::ProgramResult::Outcome::Exited) {
        if (result.outcome == platform::ProgramResult::Outcome::Signalled) {
            DebugLog(DebugLog::ALWAYS)
                << " Return value from the system flash program is: 0x" << std::hex << result.value;
        }
        DebugLog(DebugLog::ALWAYS)
            << "SoftwareUpgradeKel::process  -  upgrade FAILED!"
            << ":: " << FLASH_PROGRAM << ' ' << platform::describeOutcome(result, flashLimit_);
        return 0;
    }
    const int exitCode = result.value;
    // Shifted to the form of a wait status, which keeps the exit code in the second byte: exit
    // code 5 is logged as 0x500. The failure message further down prints the plain code.
    DebugLog(DebugLog::ALWAYS) << " Return value from the system flash program is: 0x" << std::hex
                               << (exitCode << 8);
    // Codes 5 and 10 mean that only one of the two parts was programmed, yet they count as success
    // and lead to the reboot. Any other code but 0 leaves the pointer null, which marks the
    // failure: code 3 returns 0.
    const char* programmed = exitCode == 0
                                 ? "Both Kernel and Ramdisk have been programmed successfully"
                             : exitCode == 5  ? "Ramdisk has been programmed successfully"
                             : exitCode == 10 ? "Kernel has been programmed successfully"
                                              : nullptr;
    if (programmed == nullptr) {
        DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  upgrade FAILED!"
                                   << ":: 0x" << std::hex << exitCode;
        return 0;
    }
    DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  upgrade was successful";
    DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  " << programmed;
    return 1;
}

void UpgradeHandlingKel::reboot() const {
    const platform::ProgramResult result = platform::runProgram({REBOOT_PROGRAM}, rebootLimit_);
    // Success needs no message. A failure is only logged, since the requester has had its reply by
    // now, and the unit runs on without the reboot.
    if (result.succeeded()) return;
    DebugLog(DebugLog::ALWAYS) << "SoftwareUpgradeKel::process  -  reboot: " << REBOOT_PROGRAM
                               << ' ' << platform::describeOutcome(result, rebootLimit_);
}
