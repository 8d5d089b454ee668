#include "dezedu/LinkReport.h"

#include <algorithm>

#include "dezedu/MessagePrint.h"

namespace {

constexpr int FIRST_LINK = 22;

}  // namespace

KelReport::KelReport(const UID& destination, std::uint32_t isLastPacket,
                     const std::vector<Link>& linkList)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination),
      lastPacket(isLastPacket),
      links(linkList.begin(),
            linkList.begin() + std::min<std::size_t>(linkList.size(), MAX_LINKS)) {}

KelReport::KelReport(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE), lastPacket(bytes.flag(20)) {
    const int count = clampCount(bytes.at(21), MAX_LINKS);
    for (int i = 0; i < count; ++i) links.push_back(bytes.link(FIRST_LINK + Link::WIRE_SIZE * i));
}

void KelReport::toStream(std::uint8_t* out) const {
    std::fill(out, out + STREAM_SIZE, 0);
    UidPacket::toStream(out);
    out[20] = flagByte(lastPacket);
    out[21] = getCount();
    for (std::size_t i = 0; i < links.size(); ++i) {
        links[i].getBytes(out + FIRST_LINK + Link::WIRE_SIZE * i);
    }
}

KelReportNet::KelReportNet(const UID& destination, const std::vector<const Link*>& linkList)
    : UidPacket(UID_HEADER, TYPE, 0, destination) {
    for (const Link* link : linkList) {
        if (link != nullptr) links.push_back(link);
    }
    setListLength(links.size());
}

KelReportNet::KelReportNet(const WireBytes& bytes) : UidPacket(bytes, HEADER_SIZE) {
    const int count = bytes.entries(HEADER_SIZE, Link::WIRE_SIZE);
    for (int i = 0; i < count; ++i) owned.push_back(bytes.link(HEADER_SIZE + Link::WIRE_SIZE * i));
    for (const Link& link : owned) links.push_back(&link);
}

void KelReportNet::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    for (std::size_t i = 0; i < links.size(); ++i) {
        links[i]->getBytes(out + HEADER_SIZE + Link::WIRE_SIZE * i);
    }
}

DovReport::DovReport(const UID& destination, const UID& activeCip,
                     const std::array<Link, LINKS>& links)
    : UidPacket(UID_HEADER, TYPE, STREAM_SIZE, destination), activeCip(activeCip), links(links) {}

DovReport::DovReport(const WireBytes& bytes)
    : UidPacket(bytes, STREAM_SIZE),
      activeCip(bytes.uid(20)),
      links{bytes.link(28), bytes.link(40), bytes.link(52), bytes.link(64)} {}

void DovReport::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    activeCip.getBytes(out + 20);
    for (std::size_t i = 0; i < links.size(); ++i)
        links[i].getBytes(out + 28 + Link::WIRE_SIZE * i);
}

std::ostream& operator<<(std::ostream& os, const KelReport& message) {
    MessagePrint print(os, " KelReport      : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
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
            if (link.getPort() != 0) os << link;
        }
    }
    return os;
}
