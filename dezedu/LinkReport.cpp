/*
 * Carries links between units and management software in three layouts: a chunk with fixed slots,
 * an open-ended list and a fixed set of four. Each message is built either from fields or from
 * received bytes, and toStream writes the fields in the order in which the byte constructor reads
 * them. Links read from bytes have no Device, so they print without one.
 */
#include "dezedu/LinkReport.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"

KelReport::KelReport(const UID& destination, std::uint32_t isLastPacket,
                     const std::vector<Link>& linkList)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      lastPacket(isLastPacket),
      links(linkList.begin(),
            linkList.begin() + std::min<std::size_t>(linkList.size(), MAX_LINKS)) {}

KelReport::KelReport(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    WireReader wire = payload(bytes);
    int count = 0;
    wire.flag(lastPacket).byte(count);
    // The count byte can claim up to 255 links. Clamping it before the resize keeps the reads
    // within the ten slots and the padding in toStream from going negative.
    links.resize(static_cast<std::size_t>(clampCount(count, MAX_LINKS)));
    for (Link& link : links) wire.link(link);
}

// The slots after the last link are sent as zeros.
void KelReport::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    wire.flag(lastPacket).byte(getCount());
    for (const Link& link : links) wire.link(link);
    // Keeps the message at its fixed size: with 3 links, 12 * (10 - 3) = 84 bytes follow them.
    wire.reserved(Link::WIRE_SIZE * (MAX_LINKS - getCount()));
}

KelReportNet::KelReportNet(const UID& destination, const std::vector<const Link*>& linkList)
    : UidPacket(UID_HEADER, TYPE, 0, destination) {
    for (const Link* link : linkList) {
        if (link != nullptr) links.push_back(link);
    }
    // The base was constructed with size 0 because the number of links is known only once the null
    // entries are dropped.
    setListLength(links.size());
}

KelReportNet::KelReportNet(const WireBytes& bytes) : UidPacket(bytes, HEADER_SIZE) {
    WireReader wire = payload(bytes);
    // The vector gets its full size before any pointer into it is taken below; growing it later
    // could move the links and leave those pointers dangling.
    owned.resize(static_cast<std::size_t>(wire.entries(Link::WIRE_SIZE)));
    for (Link& link : owned) wire.link(link);
    for (const Link& link : owned) links.push_back(&link);
}

void KelReportNet::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    // The links are read at this moment, so a caller's change to a link since construction is sent
    // too.
    for (const Link* link : links) wire.link(*link);
}

DovReport::DovReport(const UID& destination, const UID& activeCip,
                     const std::array<Link, LINKS>& links)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), activeCip(activeCip), links(links) {}

template <class Self, class Wire>
void DovReport::fields(Self& self, Wire&& wire) {
    // One field order serves both directions: Self is const when writing and mutable when reading.
    // A change here alters what is sent and what is understood alike.
    wire.uid(self.activeCip);
    for (auto& link : self.links) wire.link(link);
}

DovReport::DovReport(const WireBytes& bytes) : UidPacket(bytes, STREAM_SIZE) {
    fields(*this, payload(bytes));
}

void DovReport::toStream(std::uint8_t* out) const {
    fields(*this, writeHeader(out));
}

std::ostream& operator<<(std::ostream& os, const KelReport& message) {
    MessagePrint print(os, " KelReport      : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    // The count is a byte and would print as a character without the cast.
    os << " Info: IsLastPkt[" << trueOrFalse(message.isLastPacket()) << "] ThisPkt[" << std::dec
       << static_cast<unsigned>(message.getCount()) << "] Links->\n";
    for (int i = 0; i < message.getCount(); ++i) os << message.getLink(i) << "\n";
    return os;
}

std::ostream& operator<<(std::ostream& os, const KelReportNet& message) {
    MessagePrint print(os, " KelReportNet : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Links-> \n";
    for (const Link* link : message.getLinks()) os << *link << "\n";
    return os;
}

std::ostream& operator<<(std::ostream& os, const DovReport& message) {
    MessagePrint print(os, " DovReport      : ", message);
    if (print.info()) {
        os << " Info: ActiveCip" << message.getActiveCip();
        for (int i = 0; i < DovReport::LINKS; ++i) {
            const Link link = message.getLink(i);
            // A slot with port 0, as in a default-constructed Link, is treated as empty and
            // skipped.
            if (link.getPort() != 0) os << link;
        }
    }
    return os;
}
