#include "dezedu/RouteRefuse.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

RouteRefuse::RouteRefuse(const UID& destination, std::uint32_t mode, std::uint32_t reason,
                         const UID& dovUid, const UID& cipUid)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      mode(mode),
      reason(reason),
      dovUid(dovUid),
      cipUid(cipUid) {}

RouteRefuse::RouteRefuse(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      mode(bytes.at(20)),
      reason(bytes.at(21)),
      dovUid(bytes.uid(22)),
      cipUid(bytes.uid(30)) {}

void RouteRefuse::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    out[20] = static_cast<std::uint8_t>(mode);
    out[21] = static_cast<std::uint8_t>(reason);
    dovUid.getBytes(out + 22);
    cipUid.getBytes(out + 30);
}

int RouteRefuseKel::process() { return RouteMessageHandling::current().process(*this); }

std::ostream& operator<<(std::ostream& os, const RouteRefuse& message) {
    MessagePrint print(os, " RouteRefuse    : ", message);
    if (print.info()) {
        os << " Info: Keymse[" << accessModeName(message.getMode()) << "] Reason["
           << refuseReasonName(message.getReason()) << "]"
           << " Dov " << message.getDovUid() << " Cip " << message.getCipUid();
    }
    print.endLine();
    return os;
}
