#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"
#include "dezedu/UnitIdentity.h"
#include "platform/DriverRecords.h"
#include "platform/EepromLayout.h"

// What the unit knows about itself: its port counts, its identity and its
// configuration digits. Filled by start-up before any thread of the unit runs;
// afterwards only the identity setters change it, on the communications thread,
// while every thread that builds a message reads the UID: the UID and the name
// are read and written under a lock of their own (a leaf). Start-up installs
// it as the unit's identity once its record is read.
class KelApp : public UnitIdentity {
public:
    static constexpr int CONFIG_ID_SIZE = 3;
    // The identity record near the end of the EEPROM.
    static constexpr int RECORD_OFFSET = platform::eeprom::IDENTITY_OFFSET;
    static constexpr int RECORD_SIZE = platform::eeprom::IDENTITY_SIZE;
    static constexpr int DEBUG_RECORD_SIZE = platform::eeprom::DEBUG_RECORD_SIZE;
    static constexpr int UID_OFFSET = platform::eeprom::UID_OFFSET;
    static constexpr int NAME_OFFSET = platform::eeprom::NAME_OFFSET;
    static constexpr int CONFIG_ID_RECORD_OFFSET =
        platform::eeprom::CONFIG_ID_OFFSET - RECORD_OFFSET;
    static constexpr std::uint8_t DEBUG_MARKER = platform::eeprom::DEBUG_MARKER;
    static constexpr int MAX_STORED_SWITCH = platform::eeprom::MAX_STORED_SWITCH;

    static KelApp& instance();

    KelApp(const KelApp&) = delete;
    KelApp& operator=(const KelApp&) = delete;

    std::uint8_t getNumDovSidePorts() const { return numDovSidePorts_; }
    std::uint8_t getNumCipSidePorts() const { return numCipSidePorts_; }
    UID getSystemUid() const override;
    UnicodeString getSystemName() const override;
    void getSystemInfo(std::uint8_t* out) const override;
    void getConfigId(std::uint8_t* out) const;

    // The unit's program: brings the unit up on a thread of its own while
    // the calling thread waits for the stop signals, then stops the unit in
    // order and ends the process when one comes; returns 0 only when start-up
    // fails. Defined by start-up (startup/), which wires the layers above.
    int init();

    // Port counts from the device-information node, whose whole record is
    // copied to `info`; 1, or 0 after the failure lines.
    int readDeviceInfo(platform::DiInfo& info);
    // Reads the identity record from the EEPROM: configuration digits, UID,
    // name, then the stored debug switches; the UID's 8 bytes as stored go to
    // `storedUid`. 1, or 0 after the failure lines, with nothing taken from a
    // record that could not be read whole.
    int readIdentity(std::uint8_t* storedUid);
    int initDebugSwitches(const std::uint8_t* record);
    int storeDebugSwitch(int id);
    int setSystemUID(const UID& uid);
    int setSystemName(const UnicodeString& name);

    // Link communications through the unit-control node: on = 0 switches both
    // sides off, otherwise the DOV side (dovSide != 0) or the CIP side on; 1/0.
    int setALIComms(int on, int dovSide);
    // Asks the unit-control node to reboot the unit; 1 when accepted.
    int rebootSystem();

    // Puts signalHandler in force for SIGSEGV, keeping the handling it
    // replaces (a sanitizer's, in the sanitizer builds).
    static void installSignalHandler();
    // Writes the signal's line with async-signal-safe calls, then hands the
    // signal to the handling it replaced, or ends the process with status
    // 128 + the signal number when that was the default.
    static void signalHandler(int sig, siginfo_t* info, void* context);

    // Runs the program at `path` with `arguments` (no shell; see
    // platform::runProgram) and waits for it, at most `limit` of real time.
    // Its wait status (exit code in the second byte, or the signal that ended
    // it; SIGKILL after the limit), or -1 when it could not be started.
    static int makeSystemCall(const std::string& path, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit);

    // Filled by start-up (and by the tests of what reads them).
    void setPortCounts(std::uint8_t dovSide, std::uint8_t cipSide);
    void setSystemInfo(const std::uint8_t* block);
    void setConfigId(const std::uint8_t* digits);

private:
    KelApp() = default;

    std::uint8_t numDovSidePorts_ = 0;
    std::uint8_t numCipSidePorts_ = 0;
    mutable std::mutex identityLock_;  // guards the two below
    UID systemUid_;
    UnicodeString systemName_;
    std::uint8_t systemInfo_[SYSTEM_INFO_SIZE] = {};
    std::uint8_t configId_[CONFIG_ID_SIZE] = {};
};
