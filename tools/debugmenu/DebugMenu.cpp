/*
 * Lets an operator set the debug switches stored in the EEPROM. debugmenuMain prints the menu,
 * opens the node and then handles one number after another through a SwitchRecord until 99, the
 * end of input or a failure. The record starts with a marker byte, and switch n is the byte n
 * places after it. Every access seeks first and reports its own error, so the callers just pass
 * the failure on as the exit status.
 */
#include "tools/debugmenu/DebugMenu.h"

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/EepromLayout.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace {

using platform::eeprom::DEBUG_MARKER;
using platform::eeprom::DEBUG_RECORD_SIZE;
// Offset of the marker byte; switch offsets are added to it.
constexpr off_t RECORD = platform::eeprom::IDENTITY_OFFSET;
constexpr std::uint8_t ON = 0x01;

constexpr int EXIT_SELECTION = 99;
constexpr int CLEAR_SELECTION = 0;
// Highest switch that can be set. Numbers from here up to LISTED_SWITCHES appear in the menu as
// reserved but are refused as input.
constexpr int LAST_SWITCH = 21;
constexpr int LISTED_SWITCHES = platform::eeprom::MAX_STORED_SWITCH;

constexpr int STATUS_DONE = 0;
constexpr int STATUS_FAILED = 1;

// Some lines end in a space and some do not; the output is compared character by character in the
// test, so keep them as they are.
const char* const SWITCH_LINES[] = {
    "  DebugSwitch_NONE             =  0",  "  DebugSwitch_CRITICAL_ERRORS  =  1 ",
    "  DebugSwitch_DEZEDU_LEVEL1    =  2 ", "  DebugSwitch_DEZEDU_LEVEL2    =  3 ",
    "  DebugSwitch_BDTP_ERRORS      =  4 ", "  DebugSwitch_BDTP_ALL         =  5 ",
    "  DebugSwitch_ROUTES           =  6 ", "  DebugSwitch_STATIC_DATABASE  =  7 ",
    "  DebugSwitch_DYNAMIC_DATABASE =  8 ", "  DebugSwitch_ETHERNET         =  9",
    "  DebugSwitch_PERIPHERAL       = 10",  "  DebugSwitch_OSD_LEVEL1       = 11",
    "  DebugSwitch_OSD_LEVEL2       = 12",  "  DebugSwitch_OSD_LEVEL3       = 13",
    "  DebugSwitch_OSD_LEVEL4       = 14",  "  DebugSwitch_OSD_LEVEL5       = 15",
    "  DebugSwitch_OSD_LEVEL6       = 16",  "  DebugSwitch_OSD_LEVEL7       = 17",
    "  DebugSwitch_DEVICE_DISCOVERY = 18",  "  DebugSwitch_SOFTWARE_UPDATES = 19",
    "  DebugSwitch_TIMING           = 20",  "  DebugSwitch_BDTP_WARNINGS    = 21 ",
};

void printMenu(std::ostream& out) {
    out << "+-----------------------------------------------+" << std::endl
        << "|        Halvern RYX Debug Console              |" << std::endl
        << "+-----------------------------------------------+" << std::endl
        << "|           Debug Configuration Menu            |" << std::endl
        << "+-----------------------------------------------+" << std::endl
        << std::endl;
    for (const char* line : SWITCH_LINES) out << line << std::endl;
    for (int reserved = LAST_SWITCH + 1; reserved <= LISTED_SWITCHES; ++reserved) {
        out << "  DebugSwitch_XXXRESERVEDXXX   = " << reserved << " " << std::endl;
    }
    out << std::endl << "To Exit: Enter 99" << std::endl;
}

// The record on the open node; each step reports its own failure.
class SwitchRecord {
public:
    SwitchRecord(int fd, std::ostream& out) : fd_(fd), out_(out) {}

    // Zeroes the marker along with the switches, so a cleared record counts as unmarked until a
    // switch is set again.
    bool clear() {
        std::array<std::uint8_t, DEBUG_RECORD_SIZE> zeros{};
        return writeAt(RECORD, zeros.data(), zeros.size());
    }

    // A record without its marker holds no switches yet: its bytes are
    // cleared before the first switch is set, so they do not all read as on.
    bool setSwitch(int id) {
        // The marker is examined once per run, before the first switch. On an erased EEPROM it
        // reads 0xFF, so selecting 5 zeroes the record, then writes the marker, then byte 5.
        if (!checked_) {
            std::uint8_t marker = 0;
            if (!readAt(RECORD, &marker)) return false;
            if (marker != DEBUG_MARKER && !clear()) return false;
            checked_ = true;
        }
        // The marker is written each time because an earlier clear may have removed it. If that
        // write fails, the switch is not attempted.
        return writeAt(RECORD, &DEBUG_MARKER, 1) && writeAt(RECORD + id, &ON, 1);
    }

    // To be called after a successful clear: the bytes are known to be zero, so the next setSwitch
    // need not read the marker or zero them again.
    void cleared() { checked_ = true; }

private:
    bool seek(off_t offset) {
        if (platform::lseek(fd_, offset, SEEK_SET) == offset) return true;
        // perror comes before the stream output, which could change errno.
        std::perror("writeEE - lseek_i2c");
        out_ << "writeEE  -  failed to seek on the i2c eeprom" << std::endl;
        return false;
    }

    bool readAt(off_t offset, std::uint8_t* byte) {
        if (!seek(offset)) return false;
        if (platform::read(fd_, byte, 1) == 1) return true;
        std::perror("writeEE - read_i2c");
        out_ << "writeEE  -  failed to read from the i2c eeprom" << std::endl;
        return false;
    }

    bool writeAt(off_t offset, const std::uint8_t* data, std::size_t length) {
        if (!seek(offset)) return false;
        // A short write counts as a failure too.
        if (platform::write(fd_, data, length) == static_cast<ssize_t>(length)) return true;
        std::perror("writeEE - write_i2c");
        out_ << "writeEE  -  failed to write to the i2c eeprom" << std::endl;
        return false;
    }

    int fd_;
    std::ostream& out_;
    bool checked_ = false;
};

}  // namespace

int debugmenuMain(std::istream& in, std::ostream& out) {
    printMenu(out);
    // Opened after the menu is printed, so the menu appears even when this fails. The node stays
    // open until the function returns.
    platform::UniqueFd node(platform::open(platform::eeprom::NODE, O_RDWR));
    if (!node.valid()) {
        std::perror("writeEE - open_i2c");
        out << "writeEE -  failed to open the i2c eeprom driver" << std::endl;
        return STATUS_FAILED;
    }
    SwitchRecord record(node.get(), out);
    for (;;) {
        out << "Enter Debug Option to Set (Enter 99 to Exit)" << std::endl;
        int selection = EXIT_SELECTION;
        // The stream is tested before the number is used: a word such as "five" makes the
        // extraction store 0, which would otherwise be taken as the selection that clears the
        // record.
        if (!(in >> selection) || selection == EXIT_SELECTION) return STATUS_DONE;
        // Keeps the offset within the record: setSwitch adds the number to RECORD without a check
        // of its own.
        if (selection < CLEAR_SELECTION || selection > LAST_SWITCH) {
            out << "Invalid Selection" << std::endl;
        } else if (selection == CLEAR_SELECTION) {
            if (!record.clear()) return STATUS_FAILED;
            record.cleared();
        } else if (!record.setSwitch(selection)) {
            return STATUS_FAILED;
        }
    }
}
