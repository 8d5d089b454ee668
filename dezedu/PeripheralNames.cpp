/*
 * Turns the codes and bit sets of peripheral messages into the words that prints show. Codes are
 * looked up in a table with nameOf(), which gives "" for an unlisted one; bit sets go through
 * printBits(), which writes the name of each set bit. The returned names are string literals, so
 * callers may keep the pointers and must not free them.
 */
#include "dezedu/PeripheralNames.h"

#include "dezedu/MessagePrint.h"

namespace {

// A table's value is a bit number here, not a mask, and must be below 32 for the shift. Names come
// out in table order without a separator, and set bits that the table lacks are skipped.
template <std::size_t N>
void printBits(std::ostream& os, const ValueName (&names)[N], std::uint32_t bits) {
    for (const ValueName& bit : names) {
        if ((bits & (1u << bit.value)) != 0) os << bit.name;
    }
}

}  // namespace

const char* keyboardTypeName(std::uint32_t type) {
    static const ValueName names[] = {
        {0, "NONE"}, {1, "101_104"}, {2, "SUN"}, {3, "USB"}, {4, "RS6000"}};
    return nameOf(names, type);
}

const char* keyboardModeName(std::uint32_t mode) {
    // The codes have a gap: 4 to 15 give "". The search compares values, so a row's position does
    // not matter.
    static const ValueName names[] = {{0, "UNUSED"}, {1, "1"},    {2, "2"},
                                      {3, "3"},      {16, "SUN"}, {17, "USB"}};
    return nameOf(names, mode);
}

const char* countryName(std::uint32_t country) {
    static const ValueName names[] = {{0, "US"},   {1, "DK"},  {2, "FI"},  {3, "FR"}, {4, "DE"},
                                      {5, "GR"},   {6, "IT"},  {7, "NL"},  {8, "NO"}, {9, "PT"},
                                      {10, "ESP"}, {11, "SE"}, {12, "CH"}, {13, "GB"}};
    return nameOf(names, country);
}

const char* mouseTypeName(std::uint32_t type) {
    static const ValueName names[] = {
        {0, "NONE"},   {1, "2BTN"},      {2, "3BTN"},     {3, "3BTNINTELLI"}, {4, "5BTNEXPLORER"},
        {5, "SERIAL"}, {6, "TRACKBALL"}, {7, "SUNTYPE5"}, {8, "USB"},         {9, "OTHER"}};
    return nameOf(names, type);
}

const char* scrollDriverName(std::uint32_t type) {
    // The names contain spaces, unlike those of mouseTypeName(), and the codes differ too: 2 is "5
    // BUTTON" here but "3BTN" there.
    static const ValueName names[] = {{0, "NONE"}, {1, "3 BUTTON"}, {2, "5 BUTTON"}};
    return nameOf(names, type);
}

const char* resolutionName(std::uint32_t resolution) {
    static const ValueName names[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}};
    return nameOf(names, resolution);
}

const char* toneName(std::uint32_t tone) {
    static const ValueName names[] = {{0, "48Mhz"},  {1, "24Mhz"}, {2, "12Mhz"},
                                      {3, "6Mhz"},   {4, "2Mhz"},  {5, "750Khz"},
                                      {6, "375Khz"}, {7, "31Khz"}, {8, "Stop"}};
    return nameOf(names, tone);
}

void printLeds(std::ostream& os, std::uint32_t bits) {
    // Bits 0x05 print as "SCRCAP".
    static const ValueName names[] = {{0, "SCR"}, {1, "NUM"}, {2, "CAP"}, {3, "COM"}};
    printBits(os, names, bits);
}

void printMouseStatus(std::ostream& os, std::uint32_t bits) {
    // Bit 1 is "SCR" here as well, while in printLeds() that name belongs to bit 0.
    static const ValueName names[] = {{0, "MSE"}, {1, "SCR"}, {2, "PRO"}, {3, "SCA"}};
    printBits(os, names, bits);
}

void printFlushBuffers(std::ostream& os, std::uint32_t bits) {
    static const ValueName names[] = {{0, "MOUSE"}, {1, "KEYBOARD"}};
    printBits(os, names, bits);
}

void printFlushPurpose(std::ostream& os, std::uint32_t bits) {
    // Starts at bit 4 because the purpose shares its byte with the buffer bits of
    // printFlushBuffers(); neither function reacts to the other's bits.
    static const ValueName names[] = {{4, "COMPLETE"}, {5, "RESPONSE"}, {6, "SET"}, {7, "GET"}};
    printBits(os, names, bits);
}

void printSampleRate(std::ostream& os, std::uint32_t rate) {
    // Only these rates are written; another one writes nothing, as an unnamed code does.
    switch (rate) {
        case 10:
        case 20:
        case 40:
        case 60:
        case 80:
        case 100:
        case 200:
            os << rate;
            break;
        default:
            break;
    }
}
