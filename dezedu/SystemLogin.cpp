/*
 * Converts a login query and its answer to and from bytes, prints both and names the login
 * results. Each class lists its fields once, in fields(), and its reading constructor and
 * toStream() both go through that list. A SystemLoginQueryKel goes to the current
 * ControlMessageHandling.
 */
#include "dezedu/SystemLogin.h"

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"

SystemLoginQuery::SystemLoginQuery(const UID& destination, const UnicodeString& userName,
                                   const UnicodeString& password)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(userName),
      password(password) {}

template <class Self, class Wire>
void SystemLoginQuery::fields(Self& self, Wire&& wire) {
    // After the 20-byte header each name takes 30 bytes: 20 + 30 + 30 + 6 = 86. The reserved bytes
    // come last, which leaves the user name at byte 20 and the password at byte 50.
    wire.name(self.userName).name(self.password).reserved(RESERVED_SIZE);
}

SystemLoginQuery::SystemLoginQuery(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemLoginQuery::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

SystemLoginResponse::SystemLoginResponse(const UID& destination, const UnicodeString& userName,
                                         std::uint32_t result)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), userName(userName), result(result) {}

template <class Self, class Wire>
void SystemLoginResponse::fields(Self& self, Wire&& wire) {
    // The result is byte 50, right after the user name, and the total is 20 + 30 + 1 + 6 = 57.
    wire.name(self.userName).byte(self.result).reserved(RESERVED_SIZE);
}

SystemLoginResponse::SystemLoginResponse(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void SystemLoginResponse::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const SystemLoginQuery& message) {
    MessagePrint print(os, " SystemLoginQuery: ", message);
    if (print.info()) os << " Info: User[" << message.getUserName() << "]";
    print.endLine();
    return os;
}

const char* loginResultName(std::uint32_t result) {
    // 0 and 1 are both successful logins and tell a user from an administrator; 2 to 4 are
    // refusals. Testing the result for zero alone would therefore turn administrators away.
    static const ValueName names[] = {
        {0, "OK USER"}, {1, "OK ADMIN"}, {2, "FAIL PW"}, {3, "FAIL BUSY"}, {4, "FAIL ACCESS"}};
    return nameOf(names, result);
}

std::ostream& operator<<(std::ostream& os, const SystemLoginResponse& message) {
    MessagePrint print(os, " SystemLoginResp : ", message);
    if (print.info()) {
        os << " Info: User[" << message.getUserName() << "] Result["
           << loginResultName(message.getResult()) << "]";
    }
    print.endLine();
    return os;
}

int SystemLoginQueryKel::process() {
    return ControlMessageHandling::current().process(*this);
}
