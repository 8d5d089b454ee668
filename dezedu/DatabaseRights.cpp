/*
 * Builds, reads, writes and prints a user's access rights, either as chunks with a count and a
 * last-packet flag or as one message whose length gives the number. RightsPacket does the shared
 * work on a map from server UID to right, and the two message classes add the fields around the
 * entries. Because the map merges repeated servers, sizes and counts are taken from it after it is
 * filled. Received messages go to the database handler.
 */
#include "dezedu/DatabaseRights.h"

#include <algorithm>
#include <utility>

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/DatabaseNames.h"
#include "dezedu/MessagePrint.h"

RightsPacket::RightsPacket(std::uint32_t type, int streamSize, const UID& destination,
                           UnicodeString name, const std::vector<UID>& servers,
                           const std::vector<std::uint32_t>& rightList, std::size_t limit)
    : UidPacket(UID_HEADER, type, streamSize, destination), userName(std::move(name)) {
    // The shortest bound wins, so no index runs past either list: with limit 20, 3 servers and 2
    // rights, 2 pairs are entered.
    const std::size_t count = std::min({limit, servers.size(), rightList.size()});
    for (std::size_t i = 0; i < count; ++i) rights.emplace(servers[i], rightList[i]);
}

RightsPacket::RightsPacket(const WireBytes& bytes, int layoutSize) : UidPacket(bytes, layoutSize) {}

void RightsPacket::readRights(WireReader& wire, int count) {
    for (int i = 0; i < count; ++i) {
        UID server;
        std::uint32_t right = 0;
        wire.uid(server).byte(right).reserved(1);
        // emplace() leaves an existing key alone, so a server repeated in the message keeps its
        // first right, and the map can end up smaller than count.
        rights.emplace(server, right);
    }
}

// Entries leave in the map's UID order, which need not be the order in which they were given or
// received.
void RightsPacket::writeRights(WireWriter& wire) const {
    for (const auto& [server, right] : rights) wire.uid(server).byte(right).reserved(1);
}

void RightsPacket::printRights(std::ostream& os) const {
    int number = 1;
    for (const auto& [server, right] : rights) {
        // A stream keeps its number base between prints, so std::dec is set again for each line.
        os << " [R" << std::dec << number++ << "]ServerUid" << server << "Access["
           << accessRightName(right) << "]\n";
    }
}

DatabaseRights::DatabaseRights(const UID& destination, UnicodeString userName,
                               std::uint32_t isLastPacket, const std::vector<UID>& servers,
                               const std::vector<std::uint32_t>& rights)
    : RightsPacket(TYPE, FIXED_SIZE, destination, std::move(userName), servers, rights, MAX_RIGHTS),
      lastPacket(isLastPacket) {
    // The base class was given just FIXED_SIZE, as the number of entries is known only once the
    // map is filled. Three rights make 52 + 3 * 10 = 82 bytes.
    setCmdSize(getStreamSize());
}

DatabaseRights::DatabaseRights(const WireBytes& bytes) : RightsPacket(bytes, FIXED_SIZE) {
    WireReader wire = payload(bytes);
    int count = 0;
    wire.name(userName).flag(lastPacket).byte(count);
    // Both limits apply to the count sent: a count of 25 with room for 12 entries reads 12, and
    // with room for 30 it reads 20. The fixed fields must be read first, so that the wire stands
    // at the first entry.
    readRights(wire, clampCount(count, std::min(MAX_RIGHTS, wire.entries(ENTRY_SIZE))));
}

void DatabaseRights::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    // The count comes from the map, so it equals the number of entries that writeRights() sends
    // next.
    wire.name(userName).flag(lastPacket).byte(getCount());
    writeRights(wire);
}

int DatabaseRightsKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

DatabaseRightsNet::DatabaseRightsNet(const UID& destination, UnicodeString userName,
                                     const std::vector<UID>& servers,
                                     const std::vector<std::uint32_t>& rights)
    : RightsPacket(TYPE, FIXED_SIZE, destination, std::move(userName), servers, rights,
                   servers.size()) {
    // The rights given, before a server given twice is merged.
    setListLength(std::min(servers.size(), rights.size()));
}

DatabaseRightsNet::DatabaseRightsNet(const WireBytes& bytes) : RightsPacket(bytes, FIXED_SIZE) {
    WireReader wire = payload(bytes);
    wire.name(userName);
    // No count is sent; the entries are whatever fits after the name. An 80-byte message has 50
    // fixed bytes and so holds 3.
    readRights(wire, wire.entries(ENTRY_SIZE));
}

void DatabaseRightsNet::toStream(std::uint8_t* out) const {
    WireWriter wire = writeHeader(out);
    wire.name(userName);
    writeRights(wire);
}

int DatabaseRightsNetKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}

std::ostream& operator<<(std::ostream& os, const DatabaseRights& message) {
    MessagePrint print(os, " DatabaseRights : ", message);
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Info: User[" << message.getUserName() << "] IsLastPkt["
       << trueOrFalse(message.isLastPacket()) << "] ThisPkt[" << std::dec
       << static_cast<unsigned>(message.getCount()) << "] Rights->\n";
    // printRights() ends each of its lines itself, so this path needs no endLine().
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
