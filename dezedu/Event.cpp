/*
 * Builds, encodes, decodes and prints the five event messages. For each message one fields
 * template names the payload members in wire order; the decoding constructor runs it on the
 * payload of the received bytes, and toStream runs it on what writeHeader returns, so both
 * directions share a single layout. The prints turn type and result codes into text, mostly
 * through lookup tables. Device and name events are passed by process to the current
 * PresenceMessageHandling.
 */
#include "dezedu/Event.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"
#include "dezedu/PresenceMessageHandling.h"

namespace {

// Each message names only the codes of its own set: the sets are the ranges
// user 1-9, device 17-26, name 32-35 and switch 65-78 of one table.
struct EventSet {
    // Both ends are inclusive: DEVICE_EVENTS accepts 17 and 26, but not 16 or 27.
    std::uint32_t first;
    std::uint32_t last;
};
constexpr EventSet USER_EVENTS{1, 9};
constexpr EventSet DEVICE_EVENTS{17, 26};
constexpr EventSet NAME_EVENTS{32, 35};
constexpr EventSet SWITCH_EVENTS{65, 78};

// The range test runs before the shared table is searched, so a code from another message's set
// gives an empty text: 18 is "CIP OFF" under DEVICE_EVENTS but "" under USER_EVENTS. The four sets
// have no gaps, and each code in them has a row. A new code needs both a row here and a range that
// reaches it, or it prints as empty.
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

// This table serves a single field, so no range test is needed. 224 is the one success code; 225
// to 228 name the reasons for failure.
const char* switchResultName(std::uint32_t result) {
    static const ValueName names[] = {{224, "OK CONNECTED"},
                                      {225, "FAIL IN PRIVATE"},
                                      {226, "FAIL IN BROADCAST"},
                                      {227, "FAIL ADMIN"},
                                      {228, "FAIL IN BIOS"}};
    return nameOf(names, result);
}

}  // namespace

// Only fills the members and gives the base its header kind, type code and fixed size; no bytes
// are produced until toStream runs.
EventUser::EventUser(const UID& destination, std::uint32_t eventType, const UnicodeString& userName,
                     const UID& dovUid, const UnicodeString& dovName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      userName(userName),
      dovUid(dovUid),
      dovName(dovName) {}

// The order of the calls is the wire format, so reordering them changes what both sender and
// receiver understand. Self is deduced as const from toStream and as non-const from the decoding
// constructor, which lets the same body read the members or fill them.
template <class Self, class Wire>
void EventUser::fields(Self& self, Wire&& wire) {
    wire.byte(self.eventType).name(self.userName).uid(self.dovUid).name(self.dovName);
}

// The members without an initialiser, such as eventType, get their value only from fields; one
// left out there would hold an indeterminate value after decoding.
EventUser::EventUser(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

// The buffer comes without a length, so the caller must provide at least getStreamSize() bytes.
// The header goes first, and the payload continues from what writeHeader returns.
void EventUser::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

EventDevice::EventDevice(const UID& destination, std::uint32_t eventType, const UID& deviceUid,
                         const UnicodeString& deviceName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      eventType(eventType),
      deviceUid(deviceUid),
      deviceName(deviceName) {}

template <class Self, class Wire>
void EventDevice::fields(Self& self, Wire&& wire) {
    // The UID precedes the name here, whereas EventUser puts the user name before its UID; the two
    // layouts are not interchangeable.
    wire.byte(self.eventType).uid(self.deviceUid).name(self.deviceName);
}

EventDevice::EventDevice(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void EventDevice::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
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

template <class Self, class Wire>
void EventName::fields(Self& self, Wire&& wire) {
    wire.byte(self.eventType).uid(self.deviceUid).name(self.oldName).name(self.newName);
    // Continues on the same wire object, so splitting the chain into two statements leaves the
    // field order unchanged.
    wire.uid(self.dovUid).name(self.changedBy);
}

EventName::EventName(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void EventName::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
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

template <class Self, class Wire>
void EventPassword::fields(Self& self, Wire&& wire) {
    // The old password goes before the new one. Both are names of the same wire size, so swapping
    // them would keep the total at 149 bytes and no size check could reveal it.
    wire.byte(self.eventType).name(self.userName).name(self.oldPassword);
    wire.name(self.newPassword).uid(self.dovUid).name(self.changedBy);
}

EventPassword::EventPassword(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void EventPassword::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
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
    // With null, the settings keep the zeros from their member initialiser. Any other pointer must
    // reach SETTINGS_SIZE readable bytes, since the copy takes that many without being told a
    // length.
    if (settingBytes != nullptr)
        std::copy(settingBytes, settingBytes + SETTINGS_SIZE, settings.begin());
}

template <class Self, class Wire>
void EventSwitch::fields(Self& self, Wire&& wire) {
    wire.byte(self.eventType).uid(self.cipUid).name(self.cipName);
    // The settings close the payload as raw bytes, with no conversion, right after the one-byte
    // result.
    wire.uid(self.dovUid).name(self.userName).byte(self.result).raw(self.settings);
}

EventSwitch::EventSwitch(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void EventSwitch::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

// Takes the base class, so an EventUserKel prints the same way. endLine stands outside the info
// test, so the line is ended even when the info part is left out.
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
        // A code outside 17 to 26 leaves the brackets after Type empty, while the device UID and
        // name are still printed.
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
        // Code 48 is the only one this message names and it lies outside the shared table, so it
        // is compared directly; other codes print an empty type.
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
        // The type and the result are looked up separately: type 74 with result 224 gives "ADMIN
        // FORCE" and "OK CONNECTED".
        os << " Info: Type[" << eventTypeName(message.getEventType(), SWITCH_EVENTS) << "] Cip"
           << message.getCipUid() << " CipName[" << message.getCipName() << "] Dov"
           << message.getDovUid() << " User[" << message.getUserName() << "] Result["
           << switchResultName(message.getResult()) << "] VcmSettings[]";
    }
    print.endLine();
    return os;
}

// Passes itself as an EventDeviceKel, so the overload is chosen by message class, and returns the
// handler's result unchanged.
int EventDeviceKel::process() {
    return PresenceMessageHandling::current().process(*this);
}

// The handler is asked for at each call, so the message goes to whichever one is current when it
// is processed, not when it was built.
int EventNameKel::process() {
    return PresenceMessageHandling::current().process(*this);
}
