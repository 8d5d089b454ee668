#include "dezedu/SystemUser.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/ControlMessageHandling.h"

SystemUserStatus::SystemUserStatus(const UID& destination, const UID& cipUid,
                                   const std::uint32_t& keyboardType,
                                   const std::uint32_t& mouseType, const UnicodeString& userName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      cipUid(cipUid),
      keyboardType(keyboardType),
      mouseType(mouseType),
      userName(userName) {}

SystemUserStatus::SystemUserStatus(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      cipUid(bytes.uid(20)),
      keyboardType(bytes.at(28)),
      mouseType(bytes.at(29)),
      userName(bytes.name(30)) {}

void SystemUserStatus::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    cipUid.getBytes(out + 20);
    out[28] = static_cast<std::uint8_t>(keyboardType);
    out[29] = static_cast<std::uint8_t>(mouseType);
    userName.getBytes(out + 30);
}

SystemDismissUser::SystemDismissUser(const UID& destination, const UnicodeString& userName,
                                     const UnicodeString& adminName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(userName),
      adminName(adminName) {}

SystemDismissUser::SystemDismissUser(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), userName(bytes.name(20)), adminName(bytes.name(50)) {}

void SystemDismissUser::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    userName.getBytes(out + 20);
    adminName.getBytes(out + 50);
}

SystemDismissServer::SystemDismissServer(const UID& destination, const UID& serverUid,
                                         const UnicodeString& adminName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      serverUid(serverUid),
      adminName(adminName) {}

SystemDismissServer::SystemDismissServer(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), serverUid(bytes.uid(20)), adminName(bytes.name(28)) {}

void SystemDismissServer::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    serverUid.getBytes(out + 20);
    adminName.getBytes(out + 28);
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

int SystemDismissUserKel::process() { return ControlMessageHandling::current().process(*this); }

int SystemDismissServerKel::process() { return ControlMessageHandling::current().process(*this); }
