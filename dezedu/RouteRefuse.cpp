/*
 * Builds, reads, writes and prints a refused route. The field list stands once, in fields(), and
 * both the reading constructor and toStream() run it, so what one side writes the other reads in
 * the same order. RouteRefuseKel passes itself to the current RouteMessageHandling.
 */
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

// Self is const when toStream() calls and not const when the reading constructor does, so one body
// serves both ways.
template <class Self, class Wire>
void RouteRefuse::fields(Self& self, Wire&& wire) {
    wire.byte(self.mode).byte(self.reason).uid(self.dovUid).uid(self.cipUid);
}

RouteRefuse::RouteRefuse(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void RouteRefuse::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int RouteRefuseKel::process() {
    return RouteMessageHandling::current().process(*this);
}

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
