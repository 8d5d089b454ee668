/*
 * Prints the start-up banner and a summary of the system information block to the discovery trace.
 * The summary picks its fields by fixed byte offsets, the highest being 75, so the block must hold
 * at least 76 bytes and follow the layout these offsets expect.
 */
#include "startup/StartupTrace.h"

#include <iomanip>
#include <string>

#include "diag/DebugLog.h"

namespace {

const std::string STARS(52, '*');

// count bytes of the block from `first`, decimal, joined by ".".
std::string dotted(const std::uint8_t* block, int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        if (i > first) text += '.';
        text += std::to_string(block[i]);
    }
    return text;
}

}  // namespace

void printIdentityBanner(const UnicodeString& name, const UID& uid) {
    DebugLog(Debug::DISCOVERY) << STARS << '\n'
                               << STARS << '\n'
                               << "               --KelApp.init()--\n"
                               << STARS << '\n'
                               << "Kel System Name : " << name << '\n'
                               << "Kel System UID  : " << uid;
}

void printSystemInfoSummary(const std::uint8_t* block) {
    DebugLog trace(Debug::DISCOVERY);
    // The casts decide number or character: a revision byte of 2 prints as 'C', while byte 14
    // already holds a character code. Hex is switched on last, so the numbers before it stay
    // decimal.
    trace << "Cip side ports     " << static_cast<int>(block[5]) << '\n'
          << "Dov side ports     " << static_cast<int>(block[4]) << '\n'
          << "Hardware Rev       " << static_cast<char>('A' + block[8]) << '\n'
          << "Boot Rev           " << dotted(block, 18, 4) << '\n'
          << "Sync Mux  FPGA Rev " << dotted(block, 26, 4) << '\n'
          << "Data Link FPGA Rev " << dotted(block, 34, 4) << '\n'
          << "Data Mux  FPGA Rev " << dotted(block, 42, 4) << '\n'
          << "Application Rev    " << static_cast<char>(block[14]) << '.' << dotted(block, 15, 3)
          << "\n\n"
          << "IP Address         " << dotted(block, 68, 4) << '\n'
          << "Netmask            " << dotted(block, 72, 4) << '\n'
          << "MAC Address        " << std::hex << std::setfill('0');
    for (int i = 58; i < 64; ++i) {
        if (i > 58) trace << '.';
        // The width holds for one output only, so it is set again for each byte: 10 prints as
        // "0a", and the dots are not padded.
        trace << std::setw(2) << static_cast<int>(block[i]);
    }
    trace << '\n' << STARS;
}
