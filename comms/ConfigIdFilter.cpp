/*
 * Builds the unit's 8-byte configuration ID and puts it on, checks it on and takes it off UDP
 * packets. Only init writes local_, so it has to run before the rest. On the way out
 * prependConfigId copies a packet behind the ID; on the way in isLocalConfigId compares the first
 * eight bytes and removeConfigId shifts them off.
 */
#include "comms/ConfigIdFilter.h"

#include <cstring>
#include <iomanip>

#include "diag/DebugLog.h"
#include "diag/StreamState.h"

ConfigurationId::ConfigurationId(std::uint8_t d1, std::uint8_t d2, std::uint8_t d3)
    : bytes_{0x01, 0x00, 0x00, d1, d2, d3, 0xAA, 0xA0} {}

ConfigurationId::ConfigurationId(const std::uint8_t* bytes) {
    std::memcpy(bytes_, bytes, SIZE);
}

bool ConfigurationId::operator==(const ConfigurationId& other) const {
    return std::memcmp(bytes_, other.bytes_, SIZE) == 0;
}

void ConfigurationId::getBytes(std::uint8_t* out) const {
    std::memcpy(out, bytes_, SIZE);
}

// Writes the three middle bytes as one run of digits: 0x12, 0x34 and 0x56 come out as 123456.
std::ostream& operator<<(std::ostream& os, const ConfigurationId& id) {
    {
        StreamState keep(os);
        // setw lasts for one output, so it is set again for each byte. The cast keeps the byte
        // from being printed as a character.
        auto hex2 = [&os](std::uint8_t b) -> std::ostream& {
            return os << std::setw(2) << std::setfill('0') << static_cast<unsigned>(b);
        };
        os << std::hex << std::uppercase << "[0x";
        hex2(id.bytes_[0]) << ":0x";
        hex2(id.bytes_[1]) << ":0x";
        hex2(id.bytes_[2]) << ":";
        hex2(id.bytes_[3]);
        hex2(id.bytes_[4]);
        hex2(id.bytes_[5]) << ":0x";
        hex2(id.bytes_[6]) << ":0x";
        hex2(id.bytes_[7]) << "]";
    }
    return os << std::dec;
}

ConfigIdFilter& ConfigIdFilter::instance() {
    static ConfigIdFilter filter;
    return filter;
}

int ConfigIdFilter::init(const std::uint8_t* digits) {
    DebugLog(Debug::ETHERNET) << "ConfigIdFilter::init() - 3 BCDs = " << std::hex
                              << static_cast<unsigned>(digits[0]) << ' '
                              << static_cast<unsigned>(digits[1]) << ' '
                              << static_cast<unsigned>(digits[2]);
    local_ = ConfigurationId(digits[0], digits[1], digits[2]);
    DebugLog(Debug::CRITICAL_ERRORS) << "ConfigIdFilter::init() - UDP Configuration ID " << local_;
    return 1;
}

void ConfigIdFilter::prependConfigId(std::uint32_t* length, const std::uint8_t* in,
                                     std::uint8_t* out) const {
    DebugLog(Debug::ETHERNET)
        << "ConfigIdFilter::instance().prependConfigId() - Adding Configuration ID to UDP Packet";
    // in and out must not overlap, as memcpy does not allow it. 20 bytes in give 28 bytes out.
    std::memcpy(out + ConfigurationId::SIZE, in, *length);
    local_.getBytes(out);
    *length += ConfigurationId::SIZE;
}

int ConfigIdFilter::isLocalConfigId(const std::uint8_t* bytes) const {
    const ConfigurationId received(bytes);
    if (received == local_) {
        DebugLog(Debug::ETHERNET)
            << "ConfigIdFilter::instance().isLocalConfigId() - Recognised Configuration ID";
        return 1;
    }
    DebugLog(Debug::ETHERNET)
        << "ConfigIdFilter::instance().isLocalConfigId() - Unrecognised Configuration ID "
        << received;
    DebugLog(Debug::ETHERNET)
        << "ConfigIdFilter::instance().isLocalConfigId() - Local Configuration ID        "
        << local_;
    return 0;
}

// Checks the length but not whose ID it is, so isLocalConfigId has to be asked before the bytes
// are gone.
void ConfigIdFilter::removeConfigId(std::uint32_t* length, std::uint8_t* bytes) const {
    // Below 8 the unsigned subtraction further down would wrap to a huge count. Exactly 8 passes
    // and leaves a length of 0.
    if (*length < static_cast<std::uint32_t>(ConfigurationId::SIZE)) {
        DebugLog(DebugLog::ALWAYS)
            << "ConfigIdFilter::instance().removeConfigId() - Invalid ID Size";
        return;
    }
    DebugLog(Debug::ETHERNET) << "ConfigIdFilter::instance().removeConfigId() - Removing "
                                 "Configuration ID from UDP Packet";
    // Source and target can overlap, hence memmove: of 20 bytes, 8 to 19 move to 0 to 11.
    std::memmove(bytes, bytes + ConfigurationId::SIZE, *length - ConfigurationId::SIZE);
    *length -= ConfigurationId::SIZE;
}
