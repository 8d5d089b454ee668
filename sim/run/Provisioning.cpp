#include "sim/run/Provisioning.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dezedu/UnicodeString.h"
#include "platform/EepromLayout.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/nodes/FlashNode.h"
#include "sim/run/UploadFolder.h"

namespace sim::run {

namespace {

namespace fs = std::filesystem;
namespace eeprom = platform::eeprom;

constexpr const char* SYSTEM_INFO = "/etc/SysInfo.txt";
constexpr fs::perms READABLE = static_cast<fs::perms>(0644);
constexpr fs::perms EXECUTABLE = static_cast<fs::perms>(0755);

const char* const SYSTEM_INFO_TEXT =
    "FLASH_SIZE=8\n"
    "RAM_SIZE=32\n"
    "FLASH_SCALE=2\n"
    "RAM_SCALE=2\n"
    "APPLICATION_MAJOR_VERSION=1\n"
    "APPLICATION_MINOR_VERSION=0\n"
    "APPLICATION_DEVELOPMENT_VERSION=0\n"
    "APPLICATION_BUILD_RELEASE_VERSION=1\n"
    "BOOT_MAJOR_VERSION=1\n"
    "BOOT_MINOR_VERSION=0\n"
    "BOOT_DEVELOPMENT_VERSION=0\n"
    "BOOT_BUILD_RELEASE_VERSION=1\n"
    "IDENTITY_SCHEMA_CODE=1\n"
    "NUMBER_IP_PORTS=2\n"
    "IP_PORT_NUM_1=9737\n"
    "IP_PORT_NUM_2=9734\n";

struct StandIn {
    // A path inside the board root, not on the host.
    const char* path;
    std::string script;
};

// STAND_INS joins these names into its scripts as the program starts. Initialisation within a file
// follows the order of definition, so both must stay above it.
const std::string KERNEL = upload::KERNEL;
const std::string RAMDISK = upload::RAMDISK;

// The flash and reboot scripts take the folder above their own as the board root, so they must
// stay exactly one folder deep. In flash, a kernel alone makes "10" and ends with status 10; an
// empty file counts as missing. Reboot signals its parent process, so the unit must start it
// directly. The tar script finds the machine's tar through PATH, where the board's own bin folder
// must not come first, or it would start itself again.
const StandIn STAND_INS[] = {
    {"/usr/bin/scripts/cleanup",
     "#!/bin/sh\n"
     "# Stand-in for the board's clean-up command on the simulated board.\n"
     "echo \"cleanup: nothing to clean on the simulated board\"\n"},
    {"/bin/flash",
     "#!/bin/sh\n"
     "# Stand-in for the board's flash programmer: programs the unit's kernel\n"
     "# (" +
         KERNEL + ") and ramdisk (" + RAMDISK +
         ") from the folder it is given, those\n"
         "# that are there and not empty, and ends as the board's programmer does:\n"
         "# 0 both programmed, 5 the ramdisk alone, 10 the kernel alone, 1 nothing\n"
         "# to program. A status written in flash-status in the board root is the\n"
         "# status instead.\n"
         "root=$(cd \"$(dirname \"$0\")/..\" && pwd)\n"
         "kernel=0; ramdisk=0\n"
         "[ -s \"$1/" +
         KERNEL +
         "\" ] && kernel=1\n"
         "[ -s \"$1/" +
         RAMDISK +
         "\" ] && ramdisk=1\n"
         "case $kernel$ramdisk in\n"
         "11) status=0; echo \"flash: programs the kernel and the ramdisk from $1\" ;;\n"
         "01) status=5; echo \"flash: programs the ramdisk from $1 (no " +
         KERNEL +
         ")\" ;;\n"
         "10) status=10; echo \"flash: programs the kernel from $1 (no " +
         RAMDISK +
         ")\" ;;\n"
         "*) status=1; echo \"flash: nothing to program in $1 (no " +
         KERNEL + ", no " + RAMDISK +
         ")\" ;;\n"
         "esac\n"
         "given=$(cat \"$root/flash-status\" 2>/dev/null)\n"
         "if [ -n \"$given\" ]; then status=$given; echo \"flash: ends with $status, as "
         "flash-status says\"; fi\n"
         "exit \"$status\"\n"},
    {"/sbin/reboot",
     "#!/bin/sh\n"
     "# Stand-in for the board's reboot: asks whoever started the unit to start\n"
     "# it again, as the unit-control node's reboot does, and stops the unit.\n"
     "root=$(cd \"$(dirname \"$0\")/..\" && pwd)\n"
     "echo reboot > \"$root/reboot-requested\"\n"
     "echo \"reboot: the unit stops, to be started again\"\n"
     "kill -TERM \"$PPID\"\n"},
    {"/bin/tar",
     "#!/bin/sh\n"
     "# Stand-in for the board's tar: the machine's own, given the same arguments.\n"
     "exec tar \"$@\"\n"},
};

// Reads errno, so it belongs directly after the call that failed. It returns false so that callers
// can report and return in one statement.
bool failed(std::string& error, const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
}

// Follows links, and takes any failure of stat as "not there".
bool exists(const char* boardPath) {
    struct stat st {};
    return ::stat(platform::boardPath(boardPath).c_str(), &st) == 0;
}

bool writeFile(const char* boardPath, const std::string& text, fs::perms mode, std::string& error) {
    const fs::path file = platform::boardPath(boardPath);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may fail to reach the disk only now. The
    // folder's error in ec is tested here too.
    out.close();
    if (ec || !out) {
        error = "cannot write " + file.string();
        return false;
    }
    fs::permissions(file, mode, ec);
    if (ec) {
        error = "cannot set the permissions of " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Opens the node anew for each piece and writes at a byte offset. A write that takes only part of
// the bytes counts as failed.
bool writeEeprom(int offset, const std::uint8_t* bytes, std::size_t length, std::string& error) {
    platform::UniqueFd fd(platform::open(eeprom::NODE, O_WRONLY));
    if (!fd.valid()) return failed(error, "cannot open the EEPROM");
    if (platform::lseek(fd.get(), offset, SEEK_SET) != offset ||
        platform::write(fd.get(), bytes, length) != static_cast<ssize_t>(length)) {
        return failed(error, "cannot write the EEPROM's identity record");
    }
    return true;
}

// The identity record holds no UID while its bytes are all erased or all clear.
bool identityMissing(bool& missing, std::string& error) {
    std::array<std::uint8_t, UID::WIRE_SIZE> uid{};
    platform::UniqueFd fd(platform::open(eeprom::NODE, O_RDONLY));
    if (!fd.valid()) return failed(error, "cannot open the EEPROM");
    if (platform::lseek(fd.get(), eeprom::UID_OFFSET, SEEK_SET) != eeprom::UID_OFFSET ||
        platform::read(fd.get(), uid.data(), uid.size()) != static_cast<ssize_t>(uid.size())) {
        return failed(error, "cannot read the EEPROM's identity record");
    }
    const auto all = [&uid](std::uint8_t value) {
        return std::all_of(uid.begin(), uid.end(), [value](std::uint8_t b) { return b == value; });
    };
    // A single byte that breaks the pattern is enough for the record to count as holding a UID.
    missing = all(0xFF) || all(0x00);
    return true;
}

bool provisionIdentity(const BoardDescription& description, std::string& error) {
    bool missing = false;
    if (!identityMissing(missing, error)) return false;
    // With a UID in place the description's name and digits are not written either, so later
    // changes to them do not reach an existing board.
    if (!missing) return true;
    std::uint8_t uid[UID::WIRE_SIZE];
    provisionedUnitUid(description.unit).getBytes(uid);
    std::uint8_t name[UnicodeString::WIRE_SIZE];
    UnicodeString(description.unitName).getBytes(name);
    return writeEeprom(eeprom::UID_OFFSET, uid, sizeof uid, error) &&
           writeEeprom(eeprom::NAME_OFFSET, name, sizeof name, error) &&
           writeEeprom(eeprom::CONFIG_ID_OFFSET, description.configDigits.data(),
                       description.configDigits.size(), error);
}

// The unit reads its debug switches from the record as it starts: the marker,
// then one flag for each id.
bool provisionDebugSwitches(const BoardDescription& description, std::string& error) {
    // No list leaves the record as it is, while an empty list writes the marker with all flags
    // clear.
    if (!description.debugSwitches) return true;
    std::array<std::uint8_t, eeprom::DEBUG_RECORD_SIZE> record{};
    record[0] = eeprom::DEBUG_MARKER;
    // Ids are positions in the record: id 3 sets record[3]. They must run from 1 to
    // DEBUG_RECORD_SIZE - 1, as place 0 holds the marker. Ids not named are cleared, since the
    // record starts as zeros.
    for (int id : *description.debugSwitches) record[static_cast<std::size_t>(id)] = 0x01;
    return writeEeprom(eeprom::IDENTITY_OFFSET, record.data(), record.size(), error);
}

// Opening the flash node makes its image, erased.
bool provisionFlash(std::string& error) {
    // An existing image is left unopened, so its contents carry over between runs.
    if (exists(kernel::FLASH_IMAGE)) return true;
    platform::UniqueFd fd(platform::open(kernel::FLASH_NODE, O_RDWR));
    if (!fd.valid()) return failed(error, "cannot make the blank flash image");
    return true;
}

}  // namespace

UID provisionedUnitUid(int unit) {
    // Packs two decimal digits into one byte: unit 12 gives 1 << 4 | 2 = 0x12. It holds for 0 to
    // 99; 100 would give 0xA0, which is no decimal digit pair.
    const auto bcd = [](int twoDigits) {
        return static_cast<std::uint8_t>((twoDigits / 10) << 4 | twoDigits % 10);
    };
    // The year is counted from 1988, so 2026 is passed as 38.
    return UID(0x01, 10, 2026 - 1988, 0x00, 0x00, bcd(unit), UID::KEL, 0x20);
}

bool provisionBoardRoot(const BoardDescription& description, std::string& error) {
    if (!provisionIdentity(description, error) || !provisionDebugSwitches(description, error) ||
        !provisionFlash(error)) {
        return false;
    }
    // Tested first, so a file edited by hand survives the next start.
    if (!exists(SYSTEM_INFO) && !writeFile(SYSTEM_INFO, SYSTEM_INFO_TEXT, READABLE, error))
        return false;
    // No such test here: scripts left by an earlier build are replaced.
    for (const StandIn& standIn : STAND_INS) {
        if (!writeFile(standIn.path, standIn.script, EXECUTABLE, error)) return false;
    }
    std::error_code ec;
    // A folder that exists already is no error, and the files in it stay.
    fs::create_directories(platform::boardPath(upload::FOLDER), ec);
    if (ec) {
        error = "cannot make the upload folder: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace sim::run
