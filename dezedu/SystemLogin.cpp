#include "dezedu/SystemLogin.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"
#include "dezedu/ControlMessageHandling.h"

SystemLoginQuery::SystemLoginQuery(const UID& destination, const UnicodeString& userName,
                                   const UnicodeString& password)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      userName(userName),
      password(password) {}

SystemLoginQuery::SystemLoginQuery(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), userName(bytes.name(20)), password(bytes.name(50)) {}

void SystemLoginQuery::toStream(std::uint8_t* out) const {
    std::fill(out, out + STREAM_SIZE, 0);
    UidPacket::toStream(out);
    userName.getBytes(out + 20);
    password.getBytes(out + 50);
}

SystemLoginResponse::SystemLoginResponse(const UID& destination, const UnicodeString& userName,
                                         std::uint32_t result)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), userName(userName), result(result) {}

SystemLoginResponse::SystemLoginResponse(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), userName(bytes.name(20)), result(bytes.at(50)) {}

void SystemLoginResponse::toStream(std::uint8_t* out) const {
    std::fill(out, out + STREAM_SIZE, 0);
    UidPacket::toStream(out);
    userName.getBytes(out + 20);
    out[50] = static_cast<std::uint8_t>(result);
}

std::ostream& operator<<(std::ostream& os, const SystemLoginQuery& message) {
    MessagePrint print(os, " SystemLoginQuery: ", message);
    if (print.info()) os << " Info: User[" << message.getUserName() << "]";
    print.endLine();
    return os;
}

const char* loginResultName(std::uint32_t result) {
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

int SystemLoginQueryKel::process() { return ControlMessageHandling::current().process(*this); }
