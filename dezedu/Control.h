/*
 * Declares a message whose whole payload is one purpose value, and the Kel variant that is
 * processed on receipt.
 */
#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// A command or its acknowledgement, named by its purpose.
class Control : public OneBytePacket {
public:
    static constexpr std::uint32_t TYPE = 0x45;

    // Requests and their acknowledgements share this one range: START_FTP_SERVER is 145 and
    // FTP_STARTED 146, while ENCRYPTION_ENABLE is 149 and ENCRYPTION_ENABLED 151. The distance
    // between the two differs, so an acknowledgement can't be computed from its request.
    enum Purpose : std::uint32_t {
        KEEP_QUIET = 16,
        ALL_CLEAR = 17,
        UPGRADE_FIRMWARE = 18,
        UPGRADE_FPGA = 19,
        RESET_MOUSE = 34,
        RESET_WHEEL_MOUSE = 51,
        PERFORM_VCM = 68,
        VCM_DONE = 69,
        SOFTWARE_RESET = 90,
        WATCHDOG_NO_RESET = 91,
        START_FTP_SERVER = 145,
        FTP_STARTED = 146,
        STOP_FTP_SERVER = 147,
        FTP_STOPPED = 148,
        ENCRYPTION_ENABLE = 149,
        ENCRYPTION_DISABLE = 150,
        ENCRYPTION_ENABLED = 151,
        ENCRYPTION_DISABLED = 152,
    };

    Control(const UID& destination, std::uint32_t purpose)
        : OneBytePacket(TYPE, destination, purpose) {}
    explicit Control(const WireBytes& bytes) : OneBytePacket(bytes) {}

    std::uint32_t getPurpose() const { return value; }
    void setPurpose(std::uint32_t purpose) { value = purpose; }
};

class ControlKel : public Control {
public:
    using Control::Control;
    int process() override;
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const Control& message);
