#pragma once

#include <cstdint>
#include <ostream>

// The 8-byte identifier of a device or group address. Wire byte 6 is the
// device type, by which messages are routed.
class UID {
public:
    static constexpr int WIRE_SIZE = 8;

    enum Type : std::uint32_t {
        NONE = 0x00,
        CIP = 0x10,
        KEL = 0x20,
        ERM = 0x30,
        DOV = 0x40,
        RCM = 0x50,
        LOG = 0x60,
        MSA = 0x70,
        RIP = 0x80,
        EVERY_DOV = 0xF1,
        THIS_UNIT = 0xF2,
        BROADCAST = 0xF3,
    };

    UID() = default;
    explicit UID(int type);
    UID(std::uint32_t byte0, std::uint32_t byte1, std::uint32_t byte2, std::uint8_t byte3,
        std::uint8_t byte4, std::uint8_t byte5, std::uint32_t type, std::uint32_t byte7);
    // Reads the wire form; a type byte that names no device type or group becomes 0.
    explicit UID(const std::uint8_t* bytes);

    void getBytes(std::uint8_t* bytes) const;
    void clear() { *this = UID(); }

    std::uint32_t getByte0() const { return byte0; }
    std::uint32_t getByte1() const { return byte1; }
    std::uint32_t getByte2() const { return byte2; }
    std::uint8_t getByte3() const { return byte3; }
    std::uint8_t getByte4() const { return byte4; }
    std::uint8_t getByte5() const { return byte5; }
    std::uint32_t getType() const { return type; }
    std::uint32_t getByte7() const { return byte7; }

    bool isKel() const { return type == KEL; }
    bool isCip() const { return type == CIP; }
    // A computer's interface pod, a unit or a user station: the devices that
    // make up the switch and that its links connect.
    bool isSwitchDevice() const { return isSwitchDeviceType(type); }
    static bool isSwitchDeviceType(std::uint32_t type) {
        return type == CIP || type == KEL || type == DOV;
    }

    bool operator==(const UID& other) const;
    bool operator!=(const UID& other) const { return !(*this == other); }
    // Unsigned order of the eight bytes, the key order of tables keyed by UID.
    bool operator<(const UID& other) const;

private:
    std::uint32_t byte0 = 0;
    std::uint32_t byte1 = 0;
    std::uint32_t byte2 = 0;
    std::uint8_t byte3 = 0;
    std::uint8_t byte4 = 0;
    std::uint8_t byte5 = 0;
    std::uint32_t type = 0;
    std::uint32_t byte7 = 0;
};

// [0xB0:0xB1:0xB2:B3B4B5:0xTT:0xB7], two upper-case hex digits each.
std::ostream& operator<<(std::ostream& os, const UID& uid);
