/*
 * Hands a RoutePodKel to the current RouteMessageHandling, and prints a RoutePod with its purpose
 * shown by name rather than by number.
 */
#include "dezedu/RoutePod.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

int RoutePodKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const RoutePod& message) {
    MessagePrint print(os, " RoutePod: ", message);
    if (print.info()) os << " Info: Purpose[" << podPurposeName(message.getPurpose()) << "]";
    print.endLine();
    return os;
}
