#include "dezedu/Event.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"

namespace {

// Each message names only the codes of its own set: the sets are the ranges
// user 1-9, device 17-26, name 32-35 and switch 65-78 of one table.
struct EventSet {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr EventSet USER_EVENTS{1, 9};
constexpr EventSet DEVICE_EVENTS{17, 26};
constexpr EventSet NAME_EVENTS{32, 35};
constexpr EventSet SWITCH_EVENTS{65, 78};

const char* eventTypeName(std::uint32_t type, EventSet set) {
    if (type < set.first || type > set.last) return "";
    static const ValueName names[] = {
        {1, "LOGIN_USER"},
        {2, "LOGIN_ADMIN"},
        {3, "LOGIN_AUTOMATIC"},
        {4, "LOGOUT_BY_USER"},
        {5, "LOGOUT_BY_TIMER"},
        {6, "LOGOUT_BY_ADMIN"},
        {7, "FAILED_LOGIN_PASSWORD"},
        {8, "FAILED_LOGIN_USERNAME"},
        {9, "USER_LOGOUT_BY_ADMIN"},
        {17, "CIP ON"},
        {18, "CIP OFF"},
        {19, "KEL ON"},
        {20, "KEL OFF"},
        {21, "DOV ON"},
        {22, "DOV OFF"},
        {23, "ERM ON"},
        {24, "ERM OFF"},
        {25, "RCM ON"},
        {26, "RCM OFF"},
        {32, "USER_UPDATED"},
        {33, "USER_DELETED"},
        {34, "NEW_USER"},
        {35, "NAME_UPDATED"},
        {65, "USER NORMAL"},
        {66, "USER PRIVATE"},
        {67, "USER SCAN"},
        {68, "USER BROADCAST"},
        {69, "USER NONE"},
        {70, "ADMIN NORMAL"},
        {71, "ADMIN NORMAL_PREEMPT"},
        {72, "ADMIN PRIVATE"},
        {73, "ADMIN PRIVATE_PREEMPT"},
        {74, "ADMIN FORCE"},
        {75, "ADMIN NONE"},
        {76, "USER BIOS"},
        {77, "ADMIN BIOS"},
        {78, "USER VIEW"},
    };
    return nameOf(names, type);
}

const char* switchResultName(std::uint32_t result) {
    static const ValueName names[] = {{224, "OK CONNECTED"},
                                      {225, "FAIL IN PRIVATE"},
                                      {226, "FAIL IN BROADCAST"},
                                      {227, "FAIL ADMIN"},
                                      {228, "FAIL IN BIOS"}};
    return nameOf(names, result);
}

}  // namespace

EventUser::EventUser(const UID& destination, std::uint32_t eventType, const UnicodeString& userName,
                     const UID& dovUid, const UnicodeString& dovName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      userName(userName),
      dovUid(dovUid),
      dovName(dovName) {}

EventUser::EventUser(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      eventType(bytes.at(20)),
      userName(bytes.name(21)),
      dovUid(bytes.uid(51)),
      dovName(bytes.name(59)) {}

void EventUser::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(eventType);
    userName.getBytes(out + 21);
    dovUid.getBytes(out + 51);
    dovName.getBytes(out + 59);
}

EventDevice::EventDevice(const UID& destination, std::uint32_t eventType, const UID& deviceUid,
                         const UnicodeString& deviceName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      deviceUid(deviceUid),
      deviceName(deviceName) {}

EventDevice::EventDevice(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      eventType(bytes.at(20)),
      deviceUid(bytes.uid(21)),
      deviceName(bytes.name(29)) {}

void EventDevice::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(eventType);
    deviceUid.getBytes(out + 21);
    deviceName.getBytes(out + 29);
}

EventName::EventName(const UID& destination, std::uint32_t eventType, const UID& deviceUid,
                     const UnicodeString& oldName, const UnicodeString& newName, const UID& dovUid,
                     const UnicodeString& changedBy)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      deviceUid(deviceUid),
      oldName(oldName),
      newName(newName),
      dovUid(dovUid),
      changedBy(changedBy) {}

EventName::EventName(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      eventType(bytes.at(20)),
      deviceUid(bytes.uid(21)),
      oldName(bytes.name(29)),
      newName(bytes.name(59)),
      dovUid(bytes.uid(89)),
      changedBy(bytes.name(97)) {}

void EventName::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(eventType);
    deviceUid.getBytes(out + 21);
    oldName.getBytes(out + 29);
    newName.getBytes(out + 59);
    dovUid.getBytes(out + 89);
    changedBy.getBytes(out + 97);
}

EventPassword::EventPassword(const UID& destination, std::uint32_t eventType,
                             const UnicodeString& userName, const UnicodeString& oldPassword,
                             const UnicodeString& newPassword, const UID& dovUid,
                             const UnicodeString& changedBy)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      userName(userName),
      oldPassword(oldPassword),
      newPassword(newPassword),
      dovUid(dovUid),
      changedBy(changedBy) {}

EventPassword::EventPassword(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      eventType(bytes.at(20)),
      userName(bytes.name(21)),
      oldPassword(bytes.name(51)),
      newPassword(bytes.name(81)),
      dovUid(bytes.uid(111)),
      changedBy(bytes.name(119)) {}

void EventPassword::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(eventType);
    userName.getBytes(out + 21);
    oldPassword.getBytes(out + 51);
    newPassword.getBytes(out + 81);
    dovUid.getBytes(out + 111);
    changedBy.getBytes(out + 119);
}

EventSwitch::EventSwitch(const UID& destination, std::uint32_t eventType, const UID& cipUid,
                         const UnicodeString& cipName, const UID& dovUid,
                         const UnicodeString& userName, std::uint32_t result,
                         const std::uint8_t* settingBytes)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      cipUid(cipUid),
      cipName(cipName),
      dovUid(dovUid),
      userName(userName),
      result(result) {
    if (settingBytes != nullptr)
        std::copy(settingBytes, settingBytes + SETTINGS_SIZE, settings.begin());
}

EventSwitch::EventSwitch(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      eventType(bytes.at(20)),
      cipUid(bytes.uid(21)),
      cipName(bytes.name(29)),
      dovUid(bytes.uid(59)),
      userName(bytes.name(67)),
      result(bytes.at(97)) {
    for (int i = 0; i < SETTINGS_SIZE; ++i)
        settings[static_cast<std::size_t>(i)] = bytes.at(98 + i);
}

void EventSwitch::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(eventType);
    cipUid.getBytes(out + 21);
    cipName.getBytes(out + 29);
    dovUid.getBytes(out + 59);
    userName.getBytes(out + 67);
    out[97] = static_cast<std::uint8_t>(result);
    std::copy(settings.begin(), settings.end(), out + 98);
}

std::ostream& operator<<(std::ostream& os, const EventUser& message) {
    MessagePrint print(os, " EventUser      : ", message);
    if (print.info()) {
        os << " Info: Type[" << eventTypeName(message.getEventType(), USER_EVENTS) << "] User["
           << message.getUserName() << "] Dov" << message.getDovUid() << " DovName["
           << message.getDovName() << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const EventDevice& message) {
    MessagePrint print(os, " EventDevice    : ", message);
    if (print.info()) {
        os << " Info: Type[" << eventTypeName(message.getEventType(), DEVICE_EVENTS) << "] Device"
           << message.getDeviceUid() << " Name[" << message.getDeviceName() << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const EventName& message) {
    MessagePrint print(os, " EventName      : ", message);
    if (print.info()) {
        os << " Info: Type[" << eventTypeName(message.getEventType(), NAME_EVENTS) << "] Device"
           << message.getDeviceUid() << " OldName[" << message.getOldName() << "] NewName["
           << message.getNewName() << "] Dov" << message.getDovUid() << " ChangedBy["
           << message.getChangedBy() << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const EventPassword& message) {
    MessagePrint print(os, " EventPassword      : ", message);
    if (print.info()) {
        os << " Info: Type[" << (message.getEventType() == 48 ? "PASSWORD" : "") << "] User["
           << message.getUserName() << "] Dov" << message.getDovUid() << " ChangedBy["
           << message.getChangedBy() << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const EventSwitch& message) {
    MessagePrint print(os, " EventSwitch     : ", message);
    if (print.info()) {
        os << " Info: Type[" << eventTypeName(message.getEventType(), SWITCH_EVENTS) << "] Cip"
           << message.getCipUid() << " CipName[" << message.getCipName() << "] Dov"
           << message.getDovUid() << " User[" << message.getUserName() << "] Result["
           << switchResultName(message.getResult()) << "] VcmSettings[]";
    }
    print.endLine();
    return os;
}

int EventDeviceKel::process() { return PresenceMessageHandling::current().process(*this); }

int EventNameKel::process() { return PresenceMessageHandling::current().process(*this); }
