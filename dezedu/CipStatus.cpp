/*
 * Builds, reads, writes and prints the CIP status request and its reply. For each message one
 * fields function lists the four payload bytes in wire order, and both the WireBytes constructor
 * and toStream go through it. A received CipReplyKel is handed to the current
 * RouteMessageHandling, whose result process returns.
 */
#include "dezedu/CipStatus.h"

#include "dezedu/MessagePrint.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/RouteNames.h"

CipStatus::CipStatus(std::uint32_t action)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE),
      action(action),
      lock(NO_CHANGE),
      mode(NO_CHANGE),
      count(NO_CHANGE) {}

CipStatus::CipStatus(std::uint32_t lock, std::uint32_t mode, std::uint32_t count)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE), action(SET), lock(lock), mode(mode), count(count) {}

template <class Self, class Wire>
void CipStatus::fields(Self& self, Wire&& wire) {
    // The order here is the wire format. Each value travels as a single byte, so NO_CHANGE, 255,
    // is the largest that fits.
    wire.byte(self.action).byte(self.lock).byte(self.mode).byte(self.count);
}

CipStatus::CipStatus(const WireBytes& bytes) : Packet(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void CipStatus::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

CipReply::CipReply(std::uint32_t lock, std::uint32_t active, std::uint32_t mode,
                   std::uint32_t count)
    : Packet(UID_HEADER, TYPE, STREAM_SIZE), lock(lock), active(active), mode(mode), count(count) {}

template <class Self, class Wire>
void CipReply::fields(Self& self, Wire&& wire) {
    // active comes second, so mode and count sit in the same places as in CipStatus while the
    // first two bytes mean something else.
    wire.byte(self.lock).byte(self.active).byte(self.mode).byte(self.count);
}

CipReply::CipReply(const WireBytes& bytes) : Packet(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void CipReply::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

int CipReplyKel::process() {
    return RouteMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const CipStatus& message) {
    MessagePrint print(os, " CipStatus       : ", message);
    if (print.info()) {
        // std::dec makes the count print in decimal even if the stream was left in hex.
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
