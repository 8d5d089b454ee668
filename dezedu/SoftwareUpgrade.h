#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// Asks a unit to upgrade the firmware of one device, or reports the outcome.
class SoftwareUpgrade : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x4d;
    static constexpr int STREAM_SIZE = 29;

    // Requests, and the results that the upgrade answers with.
    enum Purpose : std::uint32_t {
        SUCCESS = 0,
        INVALID_DEVICE = 1,
        INVALID_PATHNAME = 2,
        INVALID_UID = 3,
        FAILED_TO_OPEN_UPDATE_FILE = 4,
        INVALID_UPDATE_FILE = 5,
        FAILED_TO_OPEN_DEVICE = 6,
        TRANSMISSION_FAILED = 7,
        UNKNOWN_ERROR = 8,
        SWUpgrade_CIP_DATALINK_DOWN = 0x20,
        SWUpgrade_NO_RESPONSE_FROM_CIP = 0x21,
        SWUpgrade_CIP_UPDATE_FAILED = 0x22,
        START_UPGRADE = 0x95,
        UPGRADE_ENDED = 0x96,
    };

    SoftwareUpgrade(const UID& destination, std::uint32_t purpose, const UID& targetUid);
    explicit SoftwareUpgrade(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getPurpose() const { return purpose; }
    const UID& getTargetUid() const { return targetUid; }
    void setPurpose(std::uint32_t value) { purpose = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t purpose;
    UID targetUid;
};

class SoftwareUpgradeKel : public SoftwareUpgrade {
public:
    using SoftwareUpgrade::SoftwareUpgrade;
    int process() override;
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const SoftwareUpgrade& message);

// The name a print shows for a purpose or result code; "" for a value without one.
const char* softwareUpgradePurposeName(std::uint32_t purpose);
