/*
 * Holds, reads, writes and prints lists of servers, each a name with a UID. ServerListPacket keeps
 * them in two vectors of equal length, where the same index means the same server, and the message
 * classes share its entry code. Printing comes in two forms, one for a chunk with its count and
 * last-packet flag and one for the net list, which a received DatabaseServerListNetKel also passes
 * to the database handler.
 */
#include "dezedu/DatabaseServerList.h"

#include <algorithm>

#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/MessagePrint.h"

ServerListPacket::ServerListPacket(std::uint32_t type, int streamSize, const UID& destination,
                                   const std::vector<UnicodeString>& names,
                                   const std::vector<UID>& uids, std::size_t limit)
    : UidPacket(UID_HEADER, type, streamSize, destination) {
    // Cuts both lists to the shortest bound, which keeps the vectors equal in length: with limit
    // 5, 3 names and 2 UIDs, 2 servers are kept and the third name is dropped.
    const std::size_t count = std::min({limit, names.size(), uids.size()});
    serverNames.assign(names.begin(), names.begin() + count);
    serverUids.assign(uids.begin(), uids.begin() + count);
}

ServerListPacket::ServerListPacket(const WireBytes& bytes, int layoutSize)
    : UidPacket(bytes, layoutSize) {}

// The count must not be negative, since the cast would turn it into a huge size. Both vectors are
// sized first so that each name and UID can be read straight into its place.
void ServerListPacket::readEntries(WireReader& wire, int count) {
    serverNames.resize(static_cast<std::size_t>(count));
    serverUids.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < serverNames.size(); ++i) {
        wire.name(serverNames[i]).uid(serverUids[i]);
    }
}

// Uses the length of serverNames for both vectors, and the same name-then-UID order as
// readEntries().
void ServerListPacket::writeEntries(WireWriter& wire) const {
    for (std::size_t i = 0; i < serverNames.size(); ++i) {
        wire.name(serverNames[i]).uid(serverUids[i]);
    }
}

std::ostream& operator<<(std::ostream& os, const DatabaseServerList& message) {
    MessagePrint print(os, " DatabaseServerList : ", message);
    // Without details the heading line still has to be closed; with them, the newline after
    // "Servers->" does that.
    if (!print.info()) {
        print.endLine();
        return os;
    }
    os << " Info: IsLastPkt[" << trueOrFalse(message.isLastPacket()) << "] ThisPkt[" << std::dec
       << static_cast<unsigned>(message.getCount()) << "] Servers->\n";
    for (int i = 0; i < message.getServerCount(); ++i) {
        os << " [" << std::dec << i + 1 << "]Name[" << message.getServerNames()[i] << "]Uid"
           << message.getServerUids()[i] << "\n";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const DatabaseServerListNet& message) {
    MessagePrint print(os, " DatabaseServerListNet : ", message);
    // Comes before the check, so the heading line is closed in both cases and the servers start on
    // a line of their own.
    print.endLine();
    if (!print.info()) return os;
    for (int i = 0; i < message.getServerCount(); ++i) {
        os << " [" << std::dec << i + 1 << "]ServerName[" << message.getServerNames()[i] << "]UID["
           << message.getServerUids()[i] << "\n";
    }
    return os;
}

int DatabaseServerListNetKel::process() {
    return DatabaseMessageHandling::current().process(*this);
}
