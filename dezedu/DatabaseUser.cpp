/*
 * Builds, reads, writes and prints the messages about user records and device names, and hands
 * received ones on. Each message names its payload once, in a fields() template: the byte
 * constructor runs it with a reader and toStream() runs it with a writer, so the two directions
 * cannot drift apart. The Kel classes pass themselves to the current DatabaseMessageHandling when
 * they are processed.
 */
#include "dezedu/DatabaseUser.h"

#include <utility>

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/DatabaseNames.h"
#include "dezedu/MessagePrint.h"

DatabaseNewUser::DatabaseNewUser(const UID& destination, UnicodeString userName,
                                 UnicodeString password, std::uint32_t priority)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(std::move(userName)),
      password(std::move(password)),
      priority(priority) {}

// Self is const when toStream() calls this and non-const when the constructor does, so the same
// chain either reads the members or fills them. The order of the calls is the order on the wire;
// changing it breaks the exchange with units that use the old order.
template <class Self, class Wire>
void DatabaseNewUser::fields(Self& self, Wire&& wire) {
    // Priority is held in 32 bits but has one byte on the wire, which leaves room for 0 to 255.
    wire.name(self.userName).name(self.password).byte(self.priority);
}

DatabaseNewUser::DatabaseNewUser(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    // Gives priority its first value; the constructor does not initialise it before this call.
    fields(*this, payload(bytes));
}

void DatabaseNewUser::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int DatabaseNewUserKel::process() {
    // *this is passed as its concrete type, so the compiler picks the handler for this message.
    return DatabaseMessageHandling::current().process(*this);
}

DatabaseUpdateUser::DatabaseUpdateUser(const UID& destination, UnicodeString oldName,
                                       UnicodeString newName, UnicodeString password,
                                       std::uint32_t priority)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      oldName(std::move(oldName)),
      newName(std::move(newName)),
      password(std::move(password)),
      priority(priority) {}

template <class Self, class Wire>
void DatabaseUpdateUser::fields(Self& self, Wire&& wire) {
    // Old name, new name and password have the same wire type, so a mix-up here would still
    // compile and still fill 111 bytes.
    wire.name(self.oldName).name(self.newName).name(self.password).byte(self.priority);
}

DatabaseUpdateUser::DatabaseUpdateUser(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

// writeHeader() returns the writer that fields() goes on with, so the payload lands right behind
// the header.
void DatabaseUpdateUser::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int DatabaseUpdateUserKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

DatabaseDeleteUser::DatabaseDeleteUser(const UID& destination, UnicodeString userName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), userName(std::move(userName)) {}

template <class Self, class Wire>
void DatabaseDeleteUser::fields(Self& self, Wire&& wire) {
    wire.name(self.userName);
}

DatabaseDeleteUser::DatabaseDeleteUser(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DatabaseDeleteUser::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int DatabaseDeleteUserKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

DatabaseUpdateName::DatabaseUpdateName(const UID& destination, const UID& uid,
                                       UnicodeString newName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      uid(uid),
      newName(std::move(newName)) {}

template <class Self, class Wire>
void DatabaseUpdateName::fields(Self& self, Wire&& wire) {
    // The UID in the payload names the renamed device; the destination UID belongs to the header.
    wire.uid(self.uid).name(self.newName);
}

DatabaseUpdateName::DatabaseUpdateName(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DatabaseUpdateName::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const DatabaseNewUser& message) {
    MessagePrint print(os, " DatabaseNewUser : ", message);
    if (print.info()) {
        os << " Info: User[" << message.getUserName() << "] Priority["
           << priorityName(message.getPriority()) << "]";
    }
    // Called whether or not info() allowed the details, so a short print ends its line too.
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
        // A UID prints its own square brackets, so none are written around it here.
        os << " Info: UID" << message.getUid() << "NewName[" << message.getNewName() << "]";
    }
    print.endLine();
    return os;
}

int DatabaseUpdateNameKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}
