/*
 * Reads the unit's port counts and identity from device nodes, keeps them in one process-wide
 * object, and writes identity changes and debug switches back to the EEPROM. readIdentity fetches
 * the record in one read, spreads it over the configuration digits, UID and name, and hands it to
 * initDebugSwitches. The identity setters change the copy in memory under identityLock_ and write
 * the EEPROM after releasing it, so readers never wait for the device and a failed write still
 * leaves the new value in use.
 */
#include "app/KelApp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/EepromWriter.h"
#include "diag/Debug.h"
#include "diag/DebugLog.h"
#include "platform/DriverRecords.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"

KelApp& KelApp::instance() {
    static KelApp app;
    return app;
}

// Returns a copy made while the lock is held, so the caller keeps a whole value even if
// setSystemUID runs right after.
UID KelApp::getSystemUid() const {
    const std::lock_guard<std::mutex> hold(identityLock_);
    return systemUid_;
}

UnicodeString KelApp::getSystemName() const {
    const std::lock_guard<std::mutex> hold(identityLock_);
    return systemName_;
}

// Copies without a lock, because identityLock_ covers just the UID and the name; the block has to
// be set before other threads read it.
void KelApp::getSystemInfo(std::uint8_t* out) const {
    std::memcpy(out, systemInfo_, SYSTEM_INFO_SIZE);
}

void KelApp::getConfigId(std::uint8_t* out) const {
    std::memcpy(out, configId_, CONFIG_ID_SIZE);
}

void KelApp::setPortCounts(std::uint8_t dovSide, std::uint8_t cipSide) {
    numDovSidePorts_ = dovSide;
    numCipSidePorts_ = cipSide;
}

void KelApp::setSystemInfo(const std::uint8_t* block) {
    std::memcpy(systemInfo_, block, SYSTEM_INFO_SIZE);
}

void KelApp::setConfigId(const std::uint8_t* digits) {
    std::memcpy(configId_, digits, CONFIG_ID_SIZE);
}

int KelApp::readDeviceInfo(platform::DiInfo& info) {
    platform::UniqueFd fd(platform::open("/dev/di", O_RDONLY));
    if (!fd.valid()) {
        std::perror("KelApp::init  - open_di");
        DebugLog(DebugLog::ALWAYS)
            << "KelApp::init  -  Failed to open the device information driver";
        return 0;
    }
    if (platform::ioctl(fd.get(), platform::DI_IOCTL_GET_INFO, &info) < 0) {
        std::perror("KelApp::init  - ioctl_di");
        DebugLog(DebugLog::ALWAYS)
            << "KelApp::init  -  Failed to read the type and port information";
        return 0;
    }
    // Reached only when the request succeeded, so a failure keeps the earlier counts. Just the low
    // byte is stored: 0x140 becomes 0x40, which is 64.
    setPortCounts(static_cast<std::uint8_t>(info.dovSidePorts & 0xFF),
                  static_cast<std::uint8_t>(info.cipSidePorts & 0xFF));
    return 1;
}

int KelApp::readIdentity(std::uint8_t* storedUid) {
    std::uint8_t record[RECORD_SIZE] = {};
    {
        // The inner scope closes this read-only descriptor before initDebugSwitches may open the
        // same node for writing.
        platform::UniqueFd fd(platform::open(EepromWriter::NODE, O_RDONLY));
        if (!fd.valid()) {
            std::perror("KelApp::init  - open_i2c");
            DebugLog(DebugLog::ALWAYS) << "KelApp::init  -  failed to open the i2c eeprom driver";
            return 0;
        }
        if (platform::lseek(fd.get(), RECORD_OFFSET, SEEK_SET) < 0) {
            std::perror("KelApp::init  - lseek_i2c");
            DebugLog(DebugLog::ALWAYS) << "KelApp::init  -  failed to seek on the i2c eeprom";
            return 0;
        }
        const ssize_t got = platform::read(fd.get(), record, RECORD_SIZE);
        if (got < 0) std::perror("KelApp::init  - read_i2c");
        // A short read sets no system error, so it gets no perror line, but it fails like a real
        // error. Nothing has been stored yet, so the previous identity stays complete.
        if (got != RECORD_SIZE) {
            DebugLog(DebugLog::ALWAYS)
                << "KelApp::init  -  failed to read from the i2c eeprom driver";
            return 0;
        }
    }
    setConfigId(record + CONFIG_ID_RECORD_OFFSET);
    // The layout's offsets count from the start of the EEPROM, so RECORD_OFFSET is subtracted to
    // index the record: a UID at 1978 in a record that starts at 1948 is at index 30.
    std::memcpy(storedUid, record + (UID_OFFSET - RECORD_OFFSET), UID::WIRE_SIZE);
    {
        const std::lock_guard<std::mutex> hold(identityLock_);
        systemUid_ = UID(storedUid);
        systemName_ = UnicodeString(record + (NAME_OFFSET - RECORD_OFFSET));
    }
    // The result is not passed on: the identity is already taken by now, and trouble with the
    // switches does not fail the read.
    initDebugSwitches(record);
    return 1;
}

// Byte 0 of the record is the marker and byte n the flag of switch n. With the marker, each
// nonzero flag sets its switch, and one that cannot be set is logged without stopping the rest.
// Without it, the flag bytes mean nothing, so no switch is set and the debug part is zeroed,
// leaving the identity behind it alone.
int KelApp::initDebugSwitches(const std::uint8_t* record) {
    if (record[0] == DEBUG_MARKER) {
        DebugLog(DebugLog::ALWAYS) << "KelApp::initDebugSwitches - Debug Set";
        for (int id = 1; id <= MAX_STORED_SWITCH; ++id) {
            if (record[id] == 0) continue;
            DebugLog(DebugLog::ALWAYS) << "KelApp::initDebugSwitches - About to set Debug 0x"
                                       << std::hex << std::uppercase << id;
            if (!Debug::instance().addSwitch(id)) {
                DebugLog(DebugLog::ALWAYS)
                    << "KelApp::initDebugSwitches - Unable to set Debug Switch";
            }
        }
        return 1;
    }
    const std::uint8_t zeros[DEBUG_RECORD_SIZE] = {};
    EepromWriter eeprom("KelApp::initDebugSwitch", " -  ", "  -  ");
    return eeprom.write(RECORD_OFFSET, zeros, DEBUG_RECORD_SIZE) ? 1 : 0;
}

int KelApp::storeDebugSwitch(int id) {
    // Only the marker and the flags of ids 1 to 29 belong to the record; the
    // identity follows it, so no other id may be written.
    if (id < 0 || id > MAX_STORED_SWITCH) {
        DebugLog(DebugLog::ALWAYS)
            << "KelApp::storeDebugSwitch  -  no stored flag for switch " << id;
        return 0;
    }
    EepromWriter eeprom("KelApp::storeDebugSwitch", " -  ", "  -  ");
    // Id 0 is no switch: it erases the marker and all the flags in one write.
    if (id == 0) {
        const std::uint8_t zeros[DEBUG_RECORD_SIZE] = {};
        return eeprom.write(RECORD_OFFSET, zeros, DEBUG_RECORD_SIZE) ? 1 : 0;
    }
    const std::uint8_t marker = DEBUG_MARKER;
    const std::uint8_t on = 0x01;
    // The marker goes first, and && skips the flag when that write fails. The flags of other
    // switches are left as they are.
    return eeprom.write(RECORD_OFFSET, &marker, 1) && eeprom.write(RECORD_OFFSET + id, &on, 1) ? 1
                                                                                               : 0;
}

int KelApp::setSystemUID(const UID& uid) {
    std::uint8_t wire[UID::WIRE_SIZE];
    // The wire form is made from the argument, not from systemUid_, so the EEPROM write needs no
    // lock.
    uid.getBytes(wire);
    {
        const std::lock_guard<std::mutex> hold(identityLock_);
        systemUid_ = uid;
    }
    EepromWriter eeprom("KelApp::setSystemUID", "  -  ", "  -  ");
    return eeprom.write(UID_OFFSET, wire, UID::WIRE_SIZE) ? 1 : 0;
}

int KelApp::setSystemName(const UnicodeString& name) {
    std::uint8_t wire[UnicodeString::WIRE_SIZE];
    name.getBytes(wire);
    {
        const std::lock_guard<std::mutex> hold(identityLock_);
        systemName_ = name;
    }
    EepromWriter eeprom("KelApp::setSystemName", "  -  ", "  -  ");
    return eeprom.write(NAME_OFFSET, wire, UnicodeString::WIRE_SIZE) ? 1 : 0;
}

namespace {

// One request to the unit-control node, opened write-only for it alone;
// failures reported as the system error after the operation's texts.
int unitControl(unsigned long request, long value, bool withValue, const char* openText,
                const char* ioctlText) {
    platform::UniqueFd fd(platform::open("/dev/kel", O_WRONLY));
    if (!fd.valid()) {
        std::perror(openText);
        return 0;
    }
    const int result = withValue ? platform::ioctl(fd.get(), request, value)
                                 : platform::ioctl(fd.get(), request, static_cast<void*>(nullptr));
    if (result < 0) {
        std::perror(ioctlText);
        return 0;
    }
    return 1;
}

}  // namespace

int KelApp::setALIComms(int on, int dovSide) {
    // `on` is tested first, so dovSide has no effect when switching off. Any nonzero `on` is sent
    // to the driver as 1.
    const unsigned long request = on == 0        ? platform::KEL_IOCTL_COMMS_OFF
                                  : dovSide != 0 ? platform::KEL_IOCTL_DOV_COMMS_ON
                                                 : platform::KEL_IOCTL_CIP_COMMS_ON;
    return unitControl(request, on == 0 ? 0 : 1, true, "KelApp::setALIComms  -  open",
                       "KelApp::setALIComms  - ioctl");
}

int KelApp::rebootSystem() {
    return unitControl(platform::KEL_IOCTL_REBOOT, 0, false, "KelApp::rebootSystem  -  open",
                       "KelApp::rebootSystem  - ioctl");
}
