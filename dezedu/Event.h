/*
 * Defines five event messages that follow one pattern: a type code, a fixed stream size, a
 * constructor from values, a constructor from received bytes, and toStream for the way back. The
 * fields can be changed through setters at any time before encoding, and the size stays the same.
 * Each message has a Kel subclass that inherits the constructors and adds process: device and name
 * events go on to the presence handling, while the other three return 1 at once.
 */
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// Reports of things that happened in the system: users, devices, names,
// passwords and switching decisions.

class EventUser : public UidPacket {
public:
    // Passed to the base as the packet type. The five messages use 0x90 to 0x93 and 0x95, and each
    // code must stay distinct for a received packet to be told apart by it.
    static constexpr std::uint32_t TYPE = 0x90;
    // Counts the header too: 20 header bytes, 1 for the event type, 30 for each of the two names
    // and 8 for the UID make 89. The same widths add up for the other four messages, so adding or
    // removing a field in fields means changing this number as well.
    static constexpr int STREAM_SIZE = 89;

    EventUser(const UID& destination, std::uint32_t eventType, const UnicodeString& userName,
              const UID& dovUid, const UnicodeString& dovName);
    // Explicit, so received bytes are not silently converted to a message where an EventUser is
    // expected.
    explicit EventUser(const WireBytes& bytes);

    // Constant whatever the names contain, because a name takes the same room on the wire when it
    // is short.
    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getEventType() const { return eventType; }
    // Returns a reference into the message, which is valid only as long as the message lives and
    // shows later changes made by the setter.
    const UnicodeString& getUserName() const { return userName; }
    const UID& getDovUid() const { return dovUid; }
    const UnicodeString& getDovName() const { return dovName; }
    void setEventType(std::uint32_t value) { eventType = value; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setDovName(const UnicodeString& value) { dovName = value; }

private:
    // The body is in Event.cpp and is instantiated only there; a use from another source file
    // would not link.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    // Held in 32 bits but sent as one byte, so values must stay within 0 to 255 to arrive
    // unchanged.
    std::uint32_t eventType;
    UnicodeString userName;
    UID dovUid;
    UnicodeString dovName;
};

class EventUserKel : public EventUser {
public:
    using EventUser::EventUser;
    // User events need no action here, so it returns 1 without reading the message.
    int process() override { return 1; }
};

// A device came or went.
class EventDevice : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x91;
    // 20 header bytes, 1 for the type, 8 for the UID and 30 for the name.
    static constexpr int STREAM_SIZE = 59;

    // The codes come in pairs, with the off code one above its on code: KEL_ON is 19 and KEL_OFF
    // is 20. They span the same range that the print of this message accepts.
    enum EventType : std::uint32_t {
        CIP_ON = 17,
        CIP_OFF = 18,
        KEL_ON = 19,
        KEL_OFF = 20,
        DOV_ON = 21,
        DOV_OFF = 22,
        ERM_ON = 23,
        ERM_OFF = 24,
        RCM_ON = 25,
        RCM_OFF = 26,
    };

    // The type is a plain number rather than the enum, as a received message may carry a code that
    // the enum does not list.
    EventDevice(const UID& destination, std::uint32_t eventType, const UID& deviceUid,
                const UnicodeString& deviceName);
    explicit EventDevice(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getEventType() const { return eventType; }
    const UID& getDeviceUid() const { return deviceUid; }
    const UnicodeString& getDeviceName() const { return deviceName; }
    void setEventType(std::uint32_t value) { eventType = value; }
    void setDeviceUid(const UID& value) { deviceUid = value; }
    void setDeviceName(const UnicodeString& value) { deviceName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t eventType;
    UID deviceUid;
    UnicodeString deviceName;
};

// Keeps the wire format of its base; only the reaction to a received message is added.
class EventDeviceKel : public EventDevice {
public:
    using EventDevice::EventDevice;
    int process() override;
};

// A name changed.
class EventName : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x92;
    // 20 header bytes, 1 for the type, two UIDs of 8 and three names of 30.
    static constexpr int STREAM_SIZE = 127;
    // The last of the four name codes, 32 to 35, that the print can show.
    static constexpr std::uint32_t NAME_UPDATED = 35;

    // oldName and newName have the same type, so the compiler does not notice if a caller swaps
    // them.
    EventName(const UID& destination, std::uint32_t eventType, const UID& deviceUid,
              const UnicodeString& oldName, const UnicodeString& newName, const UID& dovUid,
              const UnicodeString& changedBy);
    explicit EventName(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getEventType() const { return eventType; }
    const UID& getDeviceUid() const { return deviceUid; }
    const UnicodeString& getOldName() const { return oldName; }
    const UnicodeString& getNewName() const { return newName; }
    const UID& getDovUid() const { return dovUid; }
    const UnicodeString& getChangedBy() const { return changedBy; }
    void setEventType(std::uint32_t value) { eventType = value; }
    void setDeviceUid(const UID& value) { deviceUid = value; }
    void setOldName(const UnicodeString& value) { oldName = value; }
    void setNewName(const UnicodeString& value) { newName = value; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setChangedBy(const UnicodeString& value) { changedBy = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t eventType;
    UID deviceUid;
    UnicodeString oldName;
    UnicodeString newName;
    UID dovUid;
    UnicodeString changedBy;
};

class EventNameKel : public EventName {
public:
    using EventName::EventName;
    int process() override;
};

// A password changed; the passwords travel but are never printed.
class EventPassword : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x93;
    // 20 header bytes, 1 for the type, four names of 30, with the passwords counted as names, and
    // 8 for the UID.
    static constexpr int STREAM_SIZE = 149;

    // Three strings follow one another: user, old password, new password. Their order matters,
    // since a mix-up compiles and could put a password into the printed user name.
    EventPassword(const UID& destination, std::uint32_t eventType, const UnicodeString& userName,
                  const UnicodeString& oldPassword, const UnicodeString& newPassword,
                  const UID& dovUid, const UnicodeString& changedBy);
    explicit EventPassword(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getEventType() const { return eventType; }
    const UnicodeString& getUserName() const { return userName; }
    const UnicodeString& getOldPassword() const { return oldPassword; }
    const UnicodeString& getNewPassword() const { return newPassword; }
    const UID& getDovUid() const { return dovUid; }
    const UnicodeString& getChangedBy() const { return changedBy; }
    void setEventType(std::uint32_t value) { eventType = value; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setOldPassword(const UnicodeString& value) { oldPassword = value; }
    void setNewPassword(const UnicodeString& value) { newPassword = value; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setChangedBy(const UnicodeString& value) { changedBy = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t eventType;
    UnicodeString userName;
    UnicodeString oldPassword;
    UnicodeString newPassword;
    UID dovUid;
    UnicodeString changedBy;
};

class EventPasswordKel : public EventPassword {
public:
    using EventPassword::EventPassword;
    // Password events are accepted without any action and the message is left unchanged.
    int process() override { return 1; }
};

// A switching decision and its result; the 20 settings bytes are carried as they are.
class EventSwitch : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x95;
    // 20 header bytes, 1 for the type, two UIDs of 8, two names of 30, 1 for the result and 20 for
    // the settings.
    static constexpr int STREAM_SIZE = 118;
    // Sets the array length and the number of bytes the constructor copies; STREAM_SIZE includes
    // it as a literal and has to change along with it.
    static constexpr int SETTINGS_SIZE = 20;
    using Settings = std::array<std::uint8_t, SETTINGS_SIZE>;

    EventSwitch(const UID& destination, std::uint32_t eventType, const UID& cipUid,
                const UnicodeString& cipName, const UID& dovUid, const UnicodeString& userName,
                std::uint32_t result, const std::uint8_t* settings);  // 20 bytes, or null for zeros
    explicit EventSwitch(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getEventType() const { return eventType; }
    const UID& getCipUid() const { return cipUid; }
    const UnicodeString& getCipName() const { return cipName; }
    const UID& getDovUid() const { return dovUid; }
    const UnicodeString& getUserName() const { return userName; }
    std::uint32_t getResult() const { return result; }
    const Settings& getSettings() const { return settings; }
    void setEventType(std::uint32_t value) { eventType = value; }
    void setCipUid(const UID& value) { cipUid = value; }
    void setCipName(const UnicodeString& value) { cipName = value; }
    void setDovUid(const UID& value) { dovUid = value; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setResult(std::uint32_t value) { result = value; }
    void setSettings(const Settings& value) { settings = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t eventType;
    UID cipUid;
    UnicodeString cipName;
    UID dovUid;
    UnicodeString userName;
    // Sent as one byte, like the event type; the print has texts for 224 to 228.
    std::uint32_t result;
    // The empty braces zero the array, which the constructor relies on when it is given no
    // settings.
    Settings settings{};
};

class EventSwitchKel : public EventSwitch {
public:
    using EventSwitch::EventSwitch;
    // Returns 1 without acting on the switching result.
    int process() override { return 1; }
};

// These take the base classes by reference, so one operator serves both a message and its Kel
// subclass.
std::ostream& operator<<(std::ostream& os, const EventUser& message);
std::ostream& operator<<(std::ostream& os, const EventDevice& message);
std::ostream& operator<<(std::ostream& os, const EventName& message);
std::ostream& operator<<(std::ostream& os, const EventPassword& message);
std::ostream& operator<<(std::ostream& os, const EventSwitch& message);
