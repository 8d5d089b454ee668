/*
 * Defines four small setup messages that share one layout: an action followed by one value.
 * ConfigureSetting keeps both in the inherited first and second, and each derived class supplies
 * its own TYPE and gives second a meaning: purpose, layout, time or switch. Each message can be
 * built from its values for sending or from WireBytes on receipt. The matching Kel class adds
 * process(), which is where a received message takes effect; for the layout and the time it just
 * returns 0.
 */
#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// The Configure messages whose payload is an action and one byte.
class ConfigureSetting : public BytePairPacket {
public:
    // Unscoped, so the values convert to the std::uint32_t that the constructors take and can be
    // named through each derived class, as in ConfigureSun::GET.
    enum Action : std::uint32_t { SET = 0, GET = 1, RESPONSE = 2 };

    std::uint32_t getAction() const { return first; }
    void setAction(std::uint32_t value) { first = value; }

protected:
    // Protected because the message has no type number of its own; a derived class must pass its
    // TYPE, or received bytes.
    ConfigureSetting(std::uint32_t type, const UID& destination, std::uint32_t action,
                     std::uint32_t value)
        : BytePairPacket(type, destination, action, value) {}
    explicit ConfigureSetting(const WireBytes& bytes) : BytePairPacket(bytes) {}
};

// Asks a device for its name or UID.
class Configure : public ConfigureSetting {
public:
    static constexpr std::uint32_t TYPE = 0xc0;

    // An enumerator called plain UID would hide the UID type that the constructor below takes, so
    // that name must stay out of this list.
    enum Purpose : std::uint32_t {
        NAME = 1,
        SUN_COUNTRY = 6,
        UID_PURPOSE = 8,
        DATE_TIME = 9,
        ACTIVE_TIME = 10,
    };

    Configure(const UID& destination, std::uint32_t action, std::uint32_t purpose)
        : ConfigureSetting(TYPE, destination, action, purpose) {}
    explicit Configure(const WireBytes& bytes) : ConfigureSetting(bytes) {}

    std::uint32_t getPurpose() const { return second; }
    void setPurpose(std::uint32_t purpose) { second = purpose; }
};

// Inherits both constructors, so it can be built from values or from received bytes, and adds no
// state.
class ConfigureKel : public Configure {
public:
    using Configure::Configure;
    int process() override;
};

// A keyboard country layout; carried, not acted on.
class ConfigureSun : public ConfigureSetting {
public:
    static constexpr std::uint32_t TYPE = 0xc2;

    ConfigureSun(const UID& destination, std::uint32_t action, std::uint32_t layout)
        : ConfigureSetting(TYPE, destination, action, layout) {}
    explicit ConfigureSun(const WireBytes& bytes) : ConfigureSetting(bytes) {}

    std::uint32_t getLayout() const { return second; }
    void setLayout(std::uint32_t layout) { second = layout; }
};

class ConfigureSunKel : public ConfigureSun {
public:
    using ConfigureSun::ConfigureSun;
    int process() override { return 0; }
};

// An active time; carried, not acted on.
class ConfigureActiveTime : public ConfigureSetting {
public:
    static constexpr std::uint32_t TYPE = 0xc5;

    ConfigureActiveTime(const UID& destination, std::uint32_t action, std::uint8_t time)
        : ConfigureSetting(TYPE, destination, action, time) {}
    explicit ConfigureActiveTime(const WireBytes& bytes) : ConfigureSetting(bytes) {}

    // The base holds the value in 32 bits; the cast matches the 8-bit time that the constructor
    // and setTime() accept, so a time lies in 0 to 255.
    std::uint8_t getTime() const { return static_cast<std::uint8_t>(second); }
    void setTime(std::uint8_t time) { second = time; }
};

class ConfigureActiveTimeKel : public ConfigureActiveTime {
public:
    using ConfigureActiveTime::ConfigureActiveTime;
    int process() override { return 0; }
};

// Turns a debug switch on, or with switch 0 all of them off.
class ConfigureDebug : public ConfigureSetting {
public:
    static constexpr std::uint32_t TYPE = 0xc6;

    ConfigureDebug(const UID& destination, std::uint32_t action, std::uint32_t debugSwitch)
        : ConfigureSetting(TYPE, destination, action, debugSwitch) {}
    explicit ConfigureDebug(const WireBytes& bytes) : ConfigureSetting(bytes) {}

    std::uint32_t getSwitch() const { return second; }
    void setSwitch(std::uint32_t debugSwitch) { second = debugSwitch; }
};

class ConfigureDebugKel : public ConfigureDebug {
public:
    using ConfigureDebug::ConfigureDebug;
    int process() override;
};

// A ConfigureKel prints through this overload as its base class. The other messages derive from
// ConfigureSetting, not from Configure, so each needs an overload of its own.
std::ostream& operator<<(std::ostream& os, const Configure& message);
// These three leave the line open.
std::ostream& operator<<(std::ostream& os, const ConfigureSun& message);
std::ostream& operator<<(std::ostream& os, const ConfigureActiveTime& message);
std::ostream& operator<<(std::ostream& os, const ConfigureDebug& message);
