/*
 * Prints the message and, where MessagePrint allows the info part, its time in decimal.
 */
#include "dezedu/RouteInfoPending.h"

#include "dezedu/MessagePrint.h"

std::ostream& operator<<(std::ostream& os, const RouteInfoPending& message) {
    MessagePrint print(os, " RouteInfoPending : ", message);
    if (print.info()) os << " Info: Time[" << std::dec << message.getTime() << "]";
    return os;
}
