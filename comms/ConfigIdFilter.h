#pragma once

#include <cstdint>
#include <ostream>

// The 8-byte configuration ID in front of every UDP datagram of an
// installation: 01 00 00, the unit's three configuration digits, AA A0.
class ConfigurationId {
public:
    static constexpr int SIZE = 8;

    ConfigurationId() = default;
    ConfigurationId(std::uint8_t d1, std::uint8_t d2, std::uint8_t d3);
    explicit ConfigurationId(const std::uint8_t* bytes);

    bool operator==(const ConfigurationId& other) const;
    void getBytes(std::uint8_t* out) const;

private:
    friend std::ostream& operator<<(std::ostream& os, const ConfigurationId& id);
    std::uint8_t bytes_[SIZE] = {};
};

// [0x01:0x00:0x00:123456:0xAA:0xA0]; the stream is left in decimal.
std::ostream& operator<<(std::ostream& os, const ConfigurationId& id);

// The unit's own configuration ID: added to every datagram sent, checked on
// and removed from every datagram received.
class ConfigIdFilter {
public:
    // The unit's configuration digits, as the identity record holds them.
    static constexpr int DIGITS = 3;

    static ConfigIdFilter& instance();

    ConfigIdFilter(const ConfigIdFilter&) = delete;
    ConfigIdFilter& operator=(const ConfigIdFilter&) = delete;

    // Builds the local ID from the unit's configuration digits (DIGITS
    // bytes), given by start-up; always 1.
    int init(const std::uint8_t* digits);
    // out (length + 8 bytes) gets the local ID and the packet; length grows by 8.
    void prependConfigId(std::uint32_t* length, const std::uint8_t* in, std::uint8_t* out) const;
    // bytes holds at least 8 bytes.
    int isLocalConfigId(const std::uint8_t* bytes) const;
    // Takes the first 8 bytes off in place; refuses lengths of 7 or less.
    void removeConfigId(std::uint32_t* length, std::uint8_t* bytes) const;

private:
    ConfigIdFilter() = default;

    ConfigurationId local_;
};
