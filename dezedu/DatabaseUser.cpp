#include "dezedu/DatabaseUser.h"

#include <utility>

#include "dezedu/DatabaseNames.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/DatabaseMessageHandling.h"

DatabaseNewUser::DatabaseNewUser(const UID& destination, UnicodeString userName,
                                 UnicodeString password, std::uint32_t priority)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(std::move(userName)),
      password(std::move(password)),
      priority(priority) {}

DatabaseNewUser::DatabaseNewUser(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      userName(bytes.name(20)),
      password(bytes.name(50)),
      priority(bytes.at(80)) {}

void DatabaseNewUser::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    userName.getBytes(out + 20);
    password.getBytes(out + 50);
    out[80] = static_cast<std::uint8_t>(priority);
}

int DatabaseNewUserKel::process() { return DatabaseMessageHandling::current().process(*this); }

DatabaseUpdateUser::DatabaseUpdateUser(const UID& destination, UnicodeString oldName,
                                       UnicodeString newName, UnicodeString password,
                                       std::uint32_t priority)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      oldName(std::move(oldName)),
      newName(std::move(newName)),
      password(std::move(password)),
      priority(priority) {}

DatabaseUpdateUser::DatabaseUpdateUser(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      oldName(bytes.name(20)),
      newName(bytes.name(50)),
      password(bytes.name(80)),
      priority(bytes.at(110)) {}

void DatabaseUpdateUser::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    oldName.getBytes(out + 20);
    newName.getBytes(out + 50);
    password.getBytes(out + 80);
    out[110] = static_cast<std::uint8_t>(priority);
}

int DatabaseUpdateUserKel::process() { return DatabaseMessageHandling::current().process(*this); }

DatabaseDeleteUser::DatabaseDeleteUser(const UID& destination, UnicodeString userName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), userName(std::move(userName)) {}

DatabaseDeleteUser::DatabaseDeleteUser(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), userName(bytes.name(20)) {}

void DatabaseDeleteUser::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    userName.getBytes(out + 20);
}

int DatabaseDeleteUserKel::process() { return DatabaseMessageHandling::current().process(*this); }

DatabaseUpdateName::DatabaseUpdateName(const UID& destination, const UID& uid,
                                       UnicodeString newName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      uid(uid),
      newName(std::move(newName)) {}

DatabaseUpdateName::DatabaseUpdateName(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), uid(bytes.uid(20)), newName(bytes.name(28)) {}

void DatabaseUpdateName::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    uid.getBytes(out + 20);
    newName.getBytes(out + 28);
}

std::ostream& operator<<(std::ostream& os, const DatabaseNewUser& message) {
    MessagePrint print(os, " DatabaseNewUser : ", message);
    if (print.info()) {
        os << " Info: User[" << message.getUserName() << "] Priority["
           << priorityName(message.getPriority()) << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseUpdateUser& message) {
    MessagePrint print(os, " DatabaseUpdateUser : ", message);
    if (print.info()) {
        os << " Info: OldName[" << message.getOldName() << "]NewName[" << message.getNewName()
           << "]Priority[" << priorityName(message.getPriority()) << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseDeleteUser& message) {
    MessagePrint print(os, " DatabaseDeleteUser: ", message);
    if (print.info()) os << " Info: User[" << message.getUserName() << "]";
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseUpdateName& message) {
    MessagePrint print(os, " DatabaseUpdateName : ", message);
    if (print.info()) {
        os << " Info: UID" << message.getUid() << "NewName[" << message.getNewName() << "]";
    }
    print.endLine();
    return os;
}

int DatabaseUpdateNameKel::process() { return DatabaseMessageHandling::current().process(*this); }
