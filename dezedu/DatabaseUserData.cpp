/*
 * Encodes, decodes and prints a message made of a purpose code and a user name, and hands a
 * received one to DatabaseMessageHandling. Reading and writing share fields(), which fixes the
 * wire order.
 */
#include "dezedu/DatabaseUserData.h"

#include <utility>

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/MessagePrint.h"

DatabaseUserData::DatabaseUserData(const UID& destination, std::uint32_t purpose,
                                   UnicodeString userName)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      purpose(purpose),
      userName(std::move(userName)) {}

template <class Self, class Wire>
void DatabaseUserData::fields(Self& self, Wire&& wire) {
    // The purpose comes first and takes one byte, the name takes the 30 after it.
    wire.byte(self.purpose).name(self.userName);
}

DatabaseUserData::DatabaseUserData(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DatabaseUserData::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int DatabaseUserDataKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const DatabaseUserData& message) {
    // Repeats the values of DatabaseUserData::Purpose as plain numbers, so a new purpose needs an
    // entry here as well.
    static const ValueName names[] = {
        {0, "CLEAR RIGHTS"}, {1, "GET RIGHTS"}, {2, "GOT RIGHTS"}, {3, "ERROR USER RIGHTS"}};
    MessagePrint print(os, " DatabaseUserData : ", message);
    if (print.info()) {
        os << " Info: Purpose[" << nameOf(names, message.getPurpose()) << "] User["
           << message.getUserName() << "]";
    }
    print.endLine();
    return os;
}
