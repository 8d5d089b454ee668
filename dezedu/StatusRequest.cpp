/*
 * Writes and prints a request that has no fields of its own, and hands a StatusRequestKel to the
 * current ControlMessageHandling.
 */
#include "dezedu/StatusRequest.h"

#include "dezedu/ControlMessageHandling.h"
#include "dezedu/MessagePrint.h"

StatusRequest::StatusRequest(const UID& destination)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination) {}

// Keeps nothing beyond what UidPacket takes from the bytes, as the one byte after the header is
// reserved.
StatusRequest::StatusRequest(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {}

void StatusRequest::toStream(std::uint8_t* out) const {
    writeHeader(out).reserved(1);
}

std::ostream& operator<<(std::ostream& os, const StatusRequest& message) {
    MessagePrint print(os, " StatusRequest   : ", message);
    if (print.info()) os << " Info: None";
    print.endLine();
    return os;
}

int StatusRequestKel::process() {
    return ControlMessageHandling::current().process(*this);
}
