#include "dezedu/RouteRemove.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"

RouteRemove::RouteRemove(const UID& destination, const UID& dovUid, const UID& cipUid)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), dovUid(dovUid), cipUid(cipUid) {}

RouteRemove::RouteRemove(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), dovUid(bytes.uid(20)), cipUid(bytes.uid(28)) {}

void RouteRemove::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    dovUid.getBytes(out + 20);
    cipUid.getBytes(out + 28);
}

int RouteRemoveKel::process() { return RouteMessageHandling::current().process(*this); }

std::ostream& operator<<(std::ostream& os, const RouteRemove& message) {
    MessagePrint print(os, " RouteRemove       : ", message);
    if (print.info())
        os << " Info: Dov(s) " << message.getDovUid() << " Cip " << message.getCipUid();
    print.endLine();
    return os;
}
