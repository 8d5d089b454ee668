#include "dezedu/RoutePod.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteNames.h"

RoutePod::RoutePod(const UID& destination, const UID& source, std::uint32_t purpose)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination, source), purpose(purpose) {}

RoutePod::RoutePod(const UID& destination, std::uint32_t purpose)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), purpose(purpose) {}

RoutePod::RoutePod(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE), purpose(bytes.at(20)) {}

void RoutePod::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(purpose);
}

int RoutePodKel::process() { return 1; }

std::ostream& operator<<(std::ostream& os, const RoutePod& message) {
    MessagePrint print(os, " RoutePod: ", message);
    if (print.info()) os << " Info: Purpose[" << podPurposeName(message.getPurpose()) << "]";
    print.endLine();
    return os;
}
