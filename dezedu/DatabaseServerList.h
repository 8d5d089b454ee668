/*
 * Carries server names with their UIDs in two message forms that share one entry format: a chunk
 * with a last-packet flag, and one message for the whole list. ServerListPacket keeps the entries
 * as two vectors in which index i describes the same server, and the list templates put the
 * framing around them. The Kel classes add what happens when a received message is processed.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "dezedu/ListPacket.h"
#include "dezedu/UID.h"
#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A list of servers in 38-byte entries: the name, then the CIP's UID.
class ServerListPacket : public UidPacket {
public:
    // 30 bytes of name plus 8 of UID; it has to change together with the entry layout.
    static constexpr int ENTRY_SIZE = 38;

    const std::vector<UnicodeString>& getServerNames() const { return serverNames; }
    const std::vector<UID>& getServerUids() const { return serverUids; }
    int getServerCount() const { return entryCount(); }

protected:
    // Copies the first `limit` entries that both lists have.
    ServerListPacket(std::uint32_t type, int streamSize, const UID& destination,
                     const std::vector<UnicodeString>& names, const std::vector<UID>& uids,
                     std::size_t limit);
    ServerListPacket(const WireBytes& bytes, int layoutSize);

    // Counting the names is enough because both lists are kept at the same length.
    int entryCount() const { return static_cast<int>(serverNames.size()); }
    void readEntries(WireReader& wire, int count);
    void writeEntries(WireWriter& wire) const;

private:
    std::vector<UnicodeString> serverNames;
    std::vector<UID> serverUids;
};

// One chunk of the server list, at most five servers.
class DatabaseServerList : public ListChunkPacket<ServerListPacket, 5> {
public:
    static constexpr std::uint32_t TYPE = 0x6a;
    // DezeduHandlerKel::sendServerList() cuts longer lists by this number, so 12 servers travel as
    // chunks of 5, 5 and 2.
    static constexpr int MAX_SERVERS = MAX_ENTRIES;

    DatabaseServerList(const UID& destination, std::uint32_t isLastPacket,
                       const std::vector<UnicodeString>& names, const std::vector<UID>& uids)
        : ListChunkPacket(TYPE, destination, isLastPacket, names, uids) {}
    explicit DatabaseServerList(const WireBytes& bytes) : ListChunkPacket(bytes) {}
};

class DatabaseServerListKel : public DatabaseServerList {
public:
    using DatabaseServerList::DatabaseServerList;
    // A received chunk is not acted on: the result is 1 whatever it holds.
    int process() override { return 1; }
};

// The whole server list in one message.
class DatabaseServerListNet : public ListNetPacket<ServerListPacket> {
public:
    static constexpr std::uint32_t TYPE = 0x6b;

    DatabaseServerListNet(const UID& destination, const std::vector<UnicodeString>& names,
                          const std::vector<UID>& uids)
        : ListNetPacket(TYPE, destination, names, uids) {}
    explicit DatabaseServerListNet(const WireBytes& bytes) : ListNetPacket(bytes) {}
};

class DatabaseServerListNetKel : public DatabaseServerListNet {
public:
    using DatabaseServerListNet::DatabaseServerListNet;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseServerList& message);
std::ostream& operator<<(std::ostream& os, const DatabaseServerListNet& message);
