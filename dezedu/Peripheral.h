/*
 * Defines the peripheral messages as thin classes over PeripheralPacket, which holds up to two
 * payload values in first and second. Each class gives its type code, its whole wire size and
 * named access to those values. One constructor builds a message from values, the other from
 * received bytes. The bytes constructor does not compare the received code with TYPE, so the
 * caller must have chosen the class by that code. On/off values are reduced to 1 or 0 on every way
 * in; other values are kept without a range check.
 */
#pragma once

#include <cstdint>
#include <ostream>

#include "dezedu/PeripheralPacket.h"

// Keyboard, mouse, PS/2, power and tone messages that the unit knows but never
// acts on; their process stays with the devices that do.

// Asks a PS/2 port for its status.
class Ps2StatusRequest : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x10;
    // The header alone. By the size - 3 rule its length byte is 1.
    static constexpr int STREAM_SIZE = 4;

    Ps2StatusRequest() : PeripheralPacket(TYPE, 0) {}
    // The number given to the base must agree with STREAM_SIZE: 4 header bytes plus 0 here, plus 1
    // or 2 in the classes with a payload. Being explicit, the constructor keeps received bytes
    // from turning into a message by implicit conversion.
    explicit Ps2StatusRequest(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// Asks for the keyboard configuration.
class KeyboardConfigRequest : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x1c;
    static constexpr int STREAM_SIZE = 4;

    // There is nothing to set, so two requests built this way differ in no payload value.
    KeyboardConfigRequest() : PeripheralPacket(TYPE, 0) {}
    explicit KeyboardConfigRequest(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// Asks for the mouse configuration.
class MouseConfigRequest : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x1d;
    static constexpr int STREAM_SIZE = 4;

    MouseConfigRequest() : PeripheralPacket(TYPE, 0) {}
    // The type code is not passed on here; getType() gives what the received header held.
    explicit MouseConfigRequest(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// Releases every pressed key.
class KeyboardReleaseAllKeys : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x20;
    static constexpr int STREAM_SIZE = 4;

    KeyboardReleaseAllKeys() : PeripheralPacket(TYPE, 0) {}
    explicit KeyboardReleaseAllKeys(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// Resynchronises the mouse.
class MouseResyncCommand : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x2c;
    static constexpr int STREAM_SIZE = 4;

    MouseResyncCommand() : PeripheralPacket(TYPE, 0) {}
    explicit MouseResyncCommand(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// Confirms a mouse transmission.
class MouseTransmitConfirm : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x2d;
    static constexpr int STREAM_SIZE = 4;

    MouseTransmitConfirm() : PeripheralPacket(TYPE, 0) {}
    explicit MouseTransmitConfirm(const WireBytes& bytes) : PeripheralPacket(bytes, 0) {}
};

// A server's power: 1 on, 0 off.
class ServerPowerStatus : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x14;
    // 4 header bytes and 1 payload byte, the 1 that both constructors give to the base.
    static constexpr int STREAM_SIZE = 5;

    // The power flag is kept, and sent, as 1 or 0.
    explicit ServerPowerStatus(std::uint32_t value) : PeripheralPacket(TYPE, 1, flagByte(value)) {}
    explicit ServerPowerStatus(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {
        // The base constructor has run by now, so this replaces the received value: a byte of 5
        // becomes 1. getPower() thus gives 1 or 0 for received and built messages alike. A missing
        // byte is read as 0, which means off here, so isWhole() must be checked before acting on
        // it.
        first = flagByte(first);
    }

    std::uint32_t getPower() const { return first; }
    // Reduced like the constructor's value, so that setPower(5) leaves 1 and not 5.
    void setPower(std::uint32_t value) { first = flagByte(value); }
};

// Flushes PS/2 buffers: which in bits 0-1, the purpose in bits 4-7.
class Ps2FlushBuffers : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x15;
    static constexpr int STREAM_SIZE = 5;

    // The byte is taken as it is. Bits 2 and 3 have no name in the print but are kept.
    explicit Ps2FlushBuffers(std::uint8_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit Ps2FlushBuffers(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    // The base's field is shared by all the classes and wider than this message's one byte, hence
    // the cast. Flags 0x32 mean buffer bit 1 and purpose bits 4 and 5.
    std::uint8_t getFlags() const { return static_cast<std::uint8_t>(first); }
    // Replaces the buffer bits and the purpose bits together; to change one group, combine it with
    // getFlags() first.
    void setFlags(std::uint8_t value) { first = value; }
};

// The keyboard LEDs that are on, one bit each.
class KeyboardLedControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x22;
    static constexpr int STREAM_SIZE = 5;

    // Bits 0 to 3 have names in printLeds(); the upper four are kept but not printed.
    explicit KeyboardLedControl(std::uint8_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit KeyboardLedControl(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    std::uint8_t getLeds() const { return static_cast<std::uint8_t>(first); }
    // Sets the state of all the LEDs at once: a bit left at 0 means off, not unchanged.
    void setLeds(std::uint8_t value) { first = value; }
};

// The keyboard's typematic rate byte.
class KeyboardTypematicRate : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x23;
    static constexpr int STREAM_SIZE = 5;

    // The rate is carried as a raw byte; nothing here splits it into parts or checks it.
    explicit KeyboardTypematicRate(std::uint8_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit KeyboardTypematicRate(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    std::uint8_t getRate() const { return static_cast<std::uint8_t>(first); }
    void setRate(std::uint8_t value) { first = value; }
};

// The mouse's samples per second.
class MouseSampleControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x29;
    static constexpr int STREAM_SIZE = 5;

    // The parameter is wider than the one payload byte, so the caller must keep the rate within 0
    // to 255. The highest rate that printSampleRate() knows, 200, fits.
    explicit MouseSampleControl(std::uint32_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit MouseSampleControl(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    std::uint32_t getSampleRate() const { return first; }
    // No check against the rates that the print knows: 50 is stored, and shows as an empty name.
    void setSampleRate(std::uint32_t value) { first = value; }
};

// The mouse's resolution code, 0 to 3.
class MouseResolutionControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x2a;
    static constexpr int STREAM_SIZE = 5;

    // This is a code and not a resolution in units. Values above 3 are not refused, but
    // resolutionName() has no name for them.
    explicit MouseResolutionControl(std::uint32_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit MouseResolutionControl(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    std::uint32_t getResolution() const { return first; }
    void setResolution(std::uint32_t value) { first = value; }
};

// The mouse's scaling: 1 normal, 0 two to one.
class MouseScaleControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x2b;
    static constexpr int STREAM_SIZE = 5;

    // The scale flag is kept, and sent, as 1 or 0.
    explicit MouseScaleControl(std::uint32_t value) : PeripheralPacket(TYPE, 1, flagByte(value)) {}
    explicit MouseScaleControl(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {
        // Any non-zero byte counts as normal: a received 2 becomes 1.
        first = flagByte(first);
    }

    std::uint32_t getScale() const { return first; }
    // Keeps the 1 or 0 rule after construction too.
    void setScale(std::uint32_t value) { first = flagByte(value); }
};

// Plays one tone.
class ToneRequest : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x42;
    static constexpr int STREAM_SIZE = 5;

    // A code from toneName()'s table, 0 to 8, and not a frequency. Code 8 is the one named "Stop".
    explicit ToneRequest(std::uint32_t value) : PeripheralPacket(TYPE, 1, value) {}
    explicit ToneRequest(const WireBytes& bytes) : PeripheralPacket(bytes, 1) {}

    std::uint32_t getTone() const { return first; }
    void setTone(std::uint32_t value) { first = value; }
};

// The keyboard's mode and country.
class KeyboardModeControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x21;
    // 4 header bytes and 2 payload bytes; the mode is held in first and the country in second.
    static constexpr int STREAM_SIZE = 6;

    // Both parameters have the same type, so swapped arguments would compile: mode 16 with country
    // 4 is SUN and DE, the reverse gives a mode without a name.
    KeyboardModeControl(std::uint32_t mode, std::uint32_t country)
        : PeripheralPacket(TYPE, 2, mode, country) {}
    explicit KeyboardModeControl(const WireBytes& bytes) : PeripheralPacket(bytes, 2) {}

    std::uint32_t getMode() const { return first; }
    std::uint32_t getCountry() const { return second; }
    // Changes the mode alone; the country keeps its value.
    void setMode(std::uint32_t value) { first = value; }
    void setCountry(std::uint32_t value) { second = value; }
};

// The mouse's type and whether it is enabled.
class MouseModeControl : public PeripheralPacket {
public:
    static constexpr std::uint32_t TYPE = 0x28;
    static constexpr int STREAM_SIZE = 6;

    // The enabled flag is kept, and sent, as 1 or 0.
    MouseModeControl(std::uint32_t mouseType, std::uint32_t enabled)
        : PeripheralPacket(TYPE, 2, mouseType, flagByte(enabled)) {}
    explicit MouseModeControl(const WireBytes& bytes) : PeripheralPacket(bytes, 2) {
        // Only the flag is reduced to 1 or 0. The mouse type in first is a code and must stay as
        // received.
        second = flagByte(second);
    }

    std::uint32_t getMouseType() const { return first; }
    std::uint32_t getEnabled() const { return second; }
    void setMouseType(std::uint32_t value) { first = value; }
    // Reduced here as well, so getEnabled() can be compared with 1 whichever way the value came
    // in.
    void setEnabled(std::uint32_t value) { second = flagByte(value); }
};

// These prints leave the line open.
std::ostream& operator<<(std::ostream& os, const Ps2StatusRequest& message);
// The overload follows the declared type of the argument: a message streamed through a Packet
// reference gets only the header print.
std::ostream& operator<<(std::ostream& os, const KeyboardConfigRequest& message);
std::ostream& operator<<(std::ostream& os, const MouseConfigRequest& message);
std::ostream& operator<<(std::ostream& os, const KeyboardReleaseAllKeys& message);
std::ostream& operator<<(std::ostream& os, const MouseResyncCommand& message);
std::ostream& operator<<(std::ostream& os, const MouseTransmitConfirm& message);
std::ostream& operator<<(std::ostream& os, const ServerPowerStatus& message);
std::ostream& operator<<(std::ostream& os, const Ps2FlushBuffers& message);
std::ostream& operator<<(std::ostream& os, const KeyboardLedControl& message);
std::ostream& operator<<(std::ostream& os, const KeyboardTypematicRate& message);
std::ostream& operator<<(std::ostream& os, const MouseSampleControl& message);
std::ostream& operator<<(std::ostream& os, const MouseResolutionControl& message);
std::ostream& operator<<(std::ostream& os, const MouseScaleControl& message);
std::ostream& operator<<(std::ostream& os, const ToneRequest& message);
std::ostream& operator<<(std::ostream& os, const KeyboardModeControl& message);
std::ostream& operator<<(std::ostream& os, const MouseModeControl& message);
