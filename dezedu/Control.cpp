/*
 * Prints a Control message with its purpose in words, and passes a received one to the control
 * handler, whose result becomes the result of process().
 */
#include "dezedu/Control.h"

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"

namespace {

// The rows repeat the numbers of Control::Purpose by hand, so a purpose added to the enum needs a
// row here before it prints with a name. For example, 145 gives "START FTP SERVER".
const char* purposeName(std::uint32_t purpose) {
    static const ValueName names[] = {{16, "KEEP QUIET"},          {17, "ALL CLEAR"},
                                      {18, "UPGRADE FIRMWARE"},    {19, "UPGRADE FPGA"},
                                      {34, "RESET MOUSE"},         {51, "RESET WHEEL MOUSE"},
                                      {68, "PERFORM VCM"},         {69, "VCM DONE"},
                                      {90, "SOFTWARE RESET"},      {91, "WATCHDOG NO RESET"},
                                      {145, "START FTP SERVER"},   {146, "FTP STARTED"},
                                      {147, "STOP FTP SERVER"},    {148, "FTP STOPPED"},
                                      {149, "ENCRYPTION_ENABLE"},  {150, "ENCRYPTION_DISABLE"},
                                      {151, "ENCRYPTION_ENABLED"}, {152, "ENCRYPTION_DISABLED"}};
    return nameOf(names, purpose);
}

}  // namespace

// Here *this is a ControlKel, which selects the handler's overload for that type.
int ControlKel::process() {
    return ControlMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const Control& message) {
    MessagePrint print(os, " Control        : ", message);
    if (print.info()) os << " Info: Purpose[" << purposeName(message.getPurpose()) << "]";
    return os;
}
