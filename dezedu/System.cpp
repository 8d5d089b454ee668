/*
 * Prints the three system messages with their codes as names and brings the flags of received ones
 * to 1 or 0. The two values sit in BytePairPacket as first and second, and what they mean differs
 * from class to class. A SystemKel goes to the current ControlMessageHandling.
 */
#include "dezedu/System.h"

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/RouteNames.h"

namespace {

// The System print and the SystemResult print spell purpose 13 differently.
const char* purposeName(std::uint32_t purpose, const char* autoLogin) {
    static const ValueName names[] = {
        {1, "RESULT"},        {2, "FORCE"},       {3, "COMMAND LINE"}, {4, "CHANGE PASSWD"},
        {5, "USER SETTINGS"}, {6, "USER STATUS"}, {7, "DISMISS USER"}, {8, "DISMISS SERVER"},
        {10, "SELF TEST"},    {11, "DISCOVERY"},  {12, "INFO"}};
    // Value 13 is tested before the table and has no row in it, because its text comes from the
    // caller. 9 has no row either and prints as an empty name.
    return purpose == System::AUTO_LOGIN ? autoLogin : nameOf(names, purpose);
}

}  // namespace

SystemResult::SystemResult(const WireBytes& bytes) : BytePairPacket(bytes) {
    // The base constructor has stored the byte as received; getResult() must give 1 or 0, as it
    // does after the other constructor and setResult().
    second = flagByte(second);
}

SystemAutoLogin::SystemAutoLogin(const WireBytes& bytes) : BytePairPacket(bytes) {
    second = flagByte(second);
}

std::ostream& operator<<(std::ostream& os, const System& message) {
    MessagePrint print(os, " System          : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] Purpose["
           << purposeName(message.getPurpose(), "AUTO_LOGIN") << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const SystemResult& message) {
    MessagePrint print(os, " SystemResult          : ", message);
    if (print.info()) {
        os << " Info: Purpose[" << purposeName(message.getPurpose(), "AUTO LOGIN") << "]Result["
           << trueOrFalse(message.getResult()) << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const SystemAutoLogin& message) {
    MessagePrint print(os, " SystemAutoLogin          : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "]AutoLogin is ["
           << trueOrFalse(message.getAutoLogin()) << "]";
    }
    print.endLine();
    return os;
}

int SystemKel::process() {
    return ControlMessageHandling::current().process(*this);
}
