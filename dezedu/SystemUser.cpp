/*
 * Converts three fixed-size messages about users and dismissals between objects and wire bytes,
 * prints them, and passes the two dismissals to the current control message handler. Each message
 * lists its payload once, in fields(), which the byte constructor runs with a reader and
 * toStream() with a writer, so both directions share one order. The base class deals with the 20
 * header bytes before that payload.
 */
#include "dezedu/SystemUser.h"

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"

// Only the destination goes to the base, which fills in this unit's own UID, as it is at
// construction, as the source.
SystemUserStatus::SystemUserStatus(const UID& destination, const UID& cipUid,
                                   const std::uint32_t& keyboardType,
                                   const std::uint32_t& mouseType, const UnicodeString& userName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      cipUid(cipUid),
      keyboardType(keyboardType),
      mouseType(mouseType),
      userName(userName) {}

template <class Self, class Wire>
void SystemUserStatus::fields(Self& self, Wire&& wire) {
    // The call order is the wire layout: UID at bytes 20 to 27, keyboard type at 28, mouse type at
    // 29, name at 30 to 59.
    wire.uid(self.cipUid).byte(self.keyboardType).byte(self.mouseType).name(self.userName);
}

SystemUserStatus::SystemUserStatus(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    // The two type members have no initial value until this call reads them.
    fields(*this, payload(bytes));
}

void SystemUserStatus::toStream(std::uint8_t* out) const {
    // Self is deduced as const here and as mutable in the byte constructor.
    fields(*this, writeHeader(out));
}

SystemDismissUser::SystemDismissUser(const UID& destination, const UnicodeString& userName,
                                     const UnicodeString& adminName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(userName),
      adminName(adminName) {}

template <class Self, class Wire>
void SystemDismissUser::fields(Self& self, Wire&& wire) {
    // The 60 bytes after the header hold two names of 30, starting at bytes 20 and 50.
    wire.name(self.userName).name(self.adminName);
}

SystemDismissUser::SystemDismissUser(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemDismissUser::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

SystemDismissServer::SystemDismissServer(const UID& destination, const UID& serverUid,
                                         const UnicodeString& adminName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      serverUid(serverUid),
      adminName(adminName) {}

template <class Self, class Wire>
void SystemDismissServer::fields(Self& self, Wire&& wire) {
    // UID at bytes 20 to 27, name at 28 to 57.
    wire.uid(self.serverUid).name(self.adminName);
}

SystemDismissServer::SystemDismissServer(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemDismissServer::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const SystemUserStatus& message) {
    MessagePrint print(os, " SystemUserStatus: ", message);
    if (print.info()) {
        os << " Info: CipUID" << message.getCipUid() << " KbdType[" << message.getKeyboardType()
           << "] MseType[" << message.getMouseType() << "] User[" << message.getUserName() << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const SystemDismissUser& message) {
    MessagePrint print(os, " SystemDismissUser: ", message);
    if (print.info()) {
        os << " Info: User[" << message.getUserName() << "] Admin[" << message.getAdminName()
           << "]";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const SystemDismissServer& message) {
    MessagePrint print(os, " SystemDismissServer: ", message);
    if (print.info()) {
        os << " Info: Server[" << message.getServerUid() << "] Admin[" << message.getAdminName()
           << "]";
    }
    return os;
}

int SystemDismissUserKel::process() {
    // The handler is looked up on each call and its result is returned unchanged.
    return ControlMessageHandling::current().process(*this);
}

int SystemDismissServerKel::process() {
    return ControlMessageHandling::current().process(*this);
}
