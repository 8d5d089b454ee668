#include "dezedu/DatabaseRights.h"

#include <algorithm>
#include <utility>

#include "dezedu/DatabaseNames.h"
#include "dezedu/MessagePrint.h"
#include "dezedu/DatabaseMessageHandling.h"

RightsPacket::RightsPacket(std::uint32_t type, int streamSize, const UID& destination,
                           UnicodeString name, const std::vector<UID>& servers,
                           const std::vector<std::uint32_t>& rightList, std::size_t limit)
    : UidPacket(UID_HEADER, type, streamSize, destination), userName(std::move(name)) {
    const std::size_t count = std::min({limit, servers.size(), rightList.size()});
    for (std::size_t i = 0; i < count; ++i) rights.emplace(servers[i], rightList[i]);
}

RightsPacket::RightsPacket(const WireBytes& bytes, int layoutSize)
    : UidPacket(bytes, layoutSize), userName(bytes.name(20)) {}

void RightsPacket::readRights(const WireBytes& bytes, int offset, int count) {
    for (int i = 0; i < count; ++i, offset += ENTRY_SIZE) {
        rights.emplace(bytes.uid(offset), bytes.at(offset + 8));
    }
}

void RightsPacket::writeRights(std::uint8_t* out, int offset) const {
    for (const auto& [server, right] : rights) {
        server.getBytes(out + offset);
        out[offset + 8] = static_cast<std::uint8_t>(right);
        out[offset + 9] = 0;
        offset += ENTRY_SIZE;
    }
}

void RightsPacket::printRights(std::ostream& os) const {
    int number = 1;
    for (const auto& [server, right] : rights) {
        os << " [R" << std::dec << number++ << "]ServerUid" << server << "Access["
           << accessRightName(right) << "]\n";
    }
}

DatabaseRights::DatabaseRights(const UID& destination, UnicodeString userName,
                               std::uint32_t isLastPacket, const std::vector<UID>& servers,
                               const std::vector<std::uint32_t>& rights)
    : RightsPacket(TYPE, FIXED_SIZE, destination, std::move(userName), servers, rights, MAX_RIGHTS),
      lastPacket(isLastPacket) {
    setCmdSize(getStreamSize());
}

DatabaseRights::DatabaseRights(const WireBytes& bytes)
    : RightsPacket(bytes, FIXED_SIZE), lastPacket(bytes.flag(50)) {
    const int fits = std::min(MAX_RIGHTS, bytes.entries(FIXED_SIZE, ENTRY_SIZE));
    readRights(bytes, FIXED_SIZE, clampCount(bytes.at(51), fits));
}

void DatabaseRights::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    getUserName().getBytes(out + 20);
    out[50] = flagByte(lastPacket);
    out[51] = getCount();
    writeRights(out, FIXED_SIZE);
}

int DatabaseRightsKel::process() { return DatabaseMessageHandling::current().process(*this); }

DatabaseRightsNet::DatabaseRightsNet(const UID& destination, UnicodeString userName,
                                     const std::vector<UID>& servers,
                                     const std::vector<std::uint32_t>& rights)
    : RightsPacket(TYPE, FIXED_SIZE, destination, std::move(userName), servers, rights,
                   servers.size()) {
    // The rights given, before a server given twice is merged.
    setListLength(std::min(servers.size(), rights.size()));
}

DatabaseRightsNet::DatabaseRightsNet(const WireBytes& bytes) : RightsPacket(bytes, FIXED_SIZE) {
    readRights(bytes, FIXED_SIZE, bytes.entries(FIXED_SIZE, ENTRY_SIZE));
}

void DatabaseRightsNet::toStream(std::uint8_t* out) const {
    UidPacket::toStream(out);
    getUserName().getBytes(out + 20);
    writeRights(out, FIXED_SIZE);
}

int DatabaseRightsNetKel::process() { return DatabaseMessageHandling::current().process(*this); }

std::ostream& operator<<(std::ostream& os, const DatabaseRights& message) {
    MessagePrint print(os, " DatabaseRights : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Info: User[" << message.getUserName() << "] IsLastPkt["
       << trueOrFalse(message.isLastPacket()) << "] ThisPkt[" << std::dec
       << static_cast<unsigned>(message.getCount()) << "] Rights->\n";
    message.printRights(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseRightsNet& message) {
    MessagePrint print(os, " DatabaseRightsNet : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Info: User[" << message.getUserName() << "] Rights->\n";
    message.printRights(os);
    return os;
}
