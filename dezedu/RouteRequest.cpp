/*
 * Hands a RouteRequestKel to the current RouteMessageHandling and prints a RouteRequest, with the
 * keyboard/mouse and video modes both named by accessModeName().
 */
#include "dezedu/RouteRequest.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

int RouteRequestKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const RouteRequest& message) {
    MessagePrint print(os, " RouteRequest ", message);
    if (print.info()) {
        os << " Info: Keymse[" << accessModeName(message.getKeymse()) << "] Video["
           << accessModeName(message.getVideo()) << "]";
    }
    print.endLine();
    return os;
}
