#include "dezedu/RouteInfoPending.h"

#include "dezedu/MessagePrint.h"

RouteInfoPending::RouteInfoPending(const UID& destination, std::uint32_t time)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), time(time) {}

RouteInfoPending::RouteInfoPending(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), time(bytes.at(20)) {}

void RouteInfoPending::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(time);
}

std::ostream& operator<<(std::ostream& os, const RouteInfoPending& message) {
    MessagePrint print(os, " RouteInfoPending : ", message);
    if (print.info()) os << " Info: Time[" << std::dec << message.getTime() << "]";
    return os;
}
