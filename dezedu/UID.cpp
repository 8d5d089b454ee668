/*
 * Converts 8-byte device identifiers to and from wire bytes, compares and orders them, and prints
 * them. Only reading from the wire checks the type byte; the other constructors store the type
 * they are given. Ordering packs the bytes into two 32-bit words, most significant byte first.
 */
#include "dezedu/UID.h"

#include <iomanip>

#include "diag/StreamState.h"

namespace {

bool isKnownType(std::uint32_t type) {
    // Accepts the three switch device types first, then the remaining named types, 0xFF and the
    // range 0xF0 to 0xF5.
    if (UID::isSwitchDeviceType(type)) return true;
    switch (type) {
        case UID::NONE:
        case UID::ERM:
        case UID::RCM:
        case UID::LOG:
        case UID::MSA:
        case UID::RIP:
        case 0xFF:
            return true;
        default:
            return type >= 0xF0 && type <= 0xF5;
    }
}

std::uint32_t highWord(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) {
    // Bytes 01 02 03 04 become 0x01020304. The masks keep a value above 0xFF out of its
    // neighbour's bits.
    return (b0 & 0xFF) << 24 | (b1 & 0xFF) << 16 | (b2 & 0xFF) << 8 | (b3 & 0xFF);
}

}  // namespace

// The other seven bytes stay 0.
UID::UID(int type) : type(static_cast<std::uint32_t>(type)) {}

UID::UID(std::uint32_t byte0, std::uint32_t byte1, std::uint32_t byte2, std::uint8_t byte3,
         std::uint8_t byte4, std::uint8_t byte5, std::uint32_t type, std::uint32_t byte7)
    : byte0(byte0),
      byte1(byte1),
      byte2(byte2),
      byte3(byte3),
      byte4(byte4),
      byte5(byte5),
      type(type),
      byte7(byte7) {}

UID::UID(const std::uint8_t* bytes)
    : byte0(bytes[0]),
      byte1(bytes[1]),
      byte2(bytes[2]),
      byte3(bytes[3]),
      byte4(bytes[4]),
      byte5(bytes[5]),
      type(isKnownType(bytes[6]) ? bytes[6] : 0),
      byte7(bytes[7]) {}

void UID::getBytes(std::uint8_t* bytes) const {
    bytes[0] = static_cast<std::uint8_t>(byte0);
    bytes[1] = static_cast<std::uint8_t>(byte1);
    bytes[2] = static_cast<std::uint8_t>(byte2);
    bytes[3] = byte3;
    bytes[4] = byte4;
    bytes[5] = byte5;
    bytes[6] = static_cast<std::uint8_t>(type);
    bytes[7] = static_cast<std::uint8_t>(byte7);
}

bool UID::operator==(const UID& other) const {
    return byte0 == other.byte0 && byte1 == other.byte1 && byte2 == other.byte2 &&
           byte3 == other.byte3 && byte4 == other.byte4 && byte5 == other.byte5 &&
           type == other.type && byte7 == other.byte7;
}

bool UID::operator<(const UID& other) const {
    const std::uint32_t h = highWord(byte0, byte1, byte2, byte3);
    const std::uint32_t otherH = highWord(other.byte0, other.byte1, other.byte2, other.byte3);
    // The last four bytes matter only when the first four are equal; then bytes 4 and 5 outrank
    // the type, and byte 7 comes last.
    if (h != otherH) return h < otherH;
    return highWord(byte4, byte5, type, byte7) <
           highWord(other.byte4, other.byte5, other.type, other.byte7);
}

std::ostream& operator<<(std::ostream& os, const UID& uid) {
    StreamState restore(os);
    auto hex2 = [&os](std::uint32_t v) -> std::ostream& {
        // The width lasts for one insertion only, so it is set again for each byte. Taking v as a
        // 32-bit number also makes the uint8_t bytes print as digits.
        return os << std::setw(2) << std::setfill('0') << v;
    };
    os << std::uppercase << std::hex << "[0x";
    hex2(uid.getByte0()) << ":0x";
    hex2(uid.getByte1()) << ":0x";
    hex2(uid.getByte2()) << ":";
    hex2(uid.getByte3());
    hex2(uid.getByte4());
    hex2(uid.getByte5()) << ":0x";
    hex2(uid.getType()) << ":0x";
    hex2(uid.getByte7()) << "]" << std::dec;
    return os;
}
