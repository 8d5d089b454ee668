/*
 * Writes the shared start and end of a message's print line; the mask read at construction decides
 * every part.
 */
#include "dezedu/MessagePrint.h"

#include "dezedu/UidPacket.h"

MessagePrint::MessagePrint(std::ostream& os, const char* label, const Packet& packet)
    : os(os), mask(DezeduPrintFilter::instance().getMask()) {
    if (mask == 0) return;
    os << label;
    if ((mask & DezeduPrintFilter::HEADER) != 0) os << packet;
}

MessagePrint::MessagePrint(std::ostream& os, const char* label, const UidPacket& packet)
    : MessagePrint(os, label, static_cast<const Packet&>(packet)) {
    // The delegated constructor has set mask by now; a mask of 0 fails both tests, so nothing is
    // written.
    if ((mask & DezeduPrintFilter::DESTINATION) != 0) os << " Dest" << packet.getDestination();
    if ((mask & DezeduPrintFilter::SOURCE) != 0) os << " Src" << packet.getSource();
}

void MessagePrint::endLine() const {
    if (mask != 0) os << '\n';
}
