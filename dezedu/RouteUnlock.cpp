/*
 * Writes and prints a message whose type and destination say it all, and hands a RouteUnlockKel to
 * the current RouteMessageHandling.
 */
#include "dezedu/RouteUnlock.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"

RouteUnlock::RouteUnlock(const UID& destination)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination) {}

RouteUnlock::RouteUnlock(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {}

void RouteUnlock::toStream(std::uint8_t* out) const {
    // Fills byte 20, the last of the 21 that STREAM_SIZE counts.
    writeHeader(out).reserved(1);
}

int RouteUnlockKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const RouteUnlock& message) {
    MessagePrint print(os, " RouteUnlock     : ", message);
    if (print.info()) os << " Info: None";
    return os;
}
