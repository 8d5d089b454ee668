#include "dezedu/CipStatus.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

namespace {

// The four payload bytes at offsets 4 to 7, as both CIP messages lay them out.
void writeFour(std::uint8_t* out, std::uint32_t a, std::uint32_t b, std::uint32_t c,
               std::uint32_t d) {
    out[4] = static_cast<std::uint8_t>(a);
    out[5] = static_cast<std::uint8_t>(b);
    out[6] = static_cast<std::uint8_t>(c);
    out[7] = static_cast<std::uint8_t>(d);
}

}  // namespace

CipStatus::CipStatus(std::uint32_t action)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE),
      action(action),
      lock(NO_CHANGE),
      mode(NO_CHANGE),
      count(NO_CHANGE) {}

CipStatus::CipStatus(std::uint32_t lock, std::uint32_t mode, std::uint32_t count)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE), action(SET), lock(lock), mode(mode), count(count) {}

CipStatus::CipStatus(const WireBytes& bytes)
    : Packet(bytes, STREAM_SIZE),
      action(bytes.at(4)),
      lock(bytes.at(5)),
      mode(bytes.at(6)),
      count(bytes.at(7)) {}

void CipStatus::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    writeFour(out, action, lock, mode, count);
}

CipReply::CipReply(std::uint32_t lock, std::uint32_t active, std::uint32_t mode,
                   std::uint32_t count)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE), lock(lock), active(active), mode(mode), count(count) {}

CipReply::CipReply(const WireBytes& bytes)
    : Packet(bytes, STREAM_SIZE),
      lock(bytes.at(4)),
      active(bytes.at(5)),
      mode(bytes.at(6)),
      count(bytes.at(7)) {}

void CipReply::toStream(std::uint8_t* out) const {
    Packet::toStream(out);
    writeFour(out, lock, active, mode, count);
}

int CipReplyKel::process() { return RouteMessageHandling::current().process(*this); }

std::ostream& operator<<(std::ostream& os, const CipStatus& message) {
    MessagePrint print(os, " CipStatus       : ", message);
    if (print.info()) {
        os << " Info: Action[" << actionName(message.getAction()) << "] Lock["
           << cipPortName(message.getLock()) << "] Mode[" << cipPortName(message.getMode())
           << "] Count[" << std::dec << message.getCount() << "]";
    }
    print.endLine();
    return os;
}

std::ostream& operator<<(std::ostream& os, const CipReply& message) {
    MessagePrint print(os, " CipReply        : ", message);
    if (print.info()) {
        os << " Info: Lock[" << cipPortName(message.getLock()) << "] Active["
           << cipPortName(message.getActive()) << "] Mode[" << cipPortName(message.getMode())
           << "] Count[" << std::dec << message.getCount() << "]";
    }
    print.endLine();
    return os;
}
