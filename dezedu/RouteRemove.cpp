/*
 * Turns the order to drop a route into bytes and back, both through fields(), prints it, and hands
 * a RouteRemoveKel to the current RouteMessageHandling.
 */
#include "dezedu/RouteRemove.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"

RouteRemove::RouteRemove(const UID& destination, const UID& dovUid, const UID& cipUid)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), dovUid(dovUid), cipUid(cipUid) {}

template <class Self, class Wire>
void RouteRemove::fields(Self& self, Wire&& wire) {
    // The DOV goes first and the CIP second; swapping the calls would still compile and read back
    // here, but it would change the format for the other end.
    wire.uid(self.dovUid).uid(self.cipUid);
}

RouteRemove::RouteRemove(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void RouteRemove::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int RouteRemoveKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const RouteRemove& message) {
    MessagePrint print(os, " RouteRemove       : ", message);
    if (print.info())
        os << " Info: Dov(s) " << message.getDovUid() << " Cip " << message.getCipUid();
    print.endLine();
    return os;
}
