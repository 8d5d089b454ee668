#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "dezedu/UID.h"
#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A list of servers in 38-byte entries: the name, then the CIP's UID.
class ServerListPacket : public UidPacket {
public:
    static constexpr int ENTRY_SIZE = 38;

    const std::vector<UnicodeString>& getServerNames() const { return serverNames; }
    const std::vector<UID>& getServerUids() const { return serverUids; }
    int getServerCount() const { return static_cast<int>(serverNames.size()); }

protected:
    // Copies the first `limit` entries that both lists have.
    ServerListPacket(std::uint32_t type, int streamSize, const UID& destination,
                     const std::vector<UnicodeString>& names, const std::vector<UID>& uids,
                     std::size_t limit);
    ServerListPacket(const WireBytes& bytes, int layoutSize);

    void readServers(const WireBytes& bytes, int offset, int count);
    void writeServers(std::uint8_t* out, int offset) const;

private:
    std::vector<UnicodeString> serverNames;
    std::vector<UID> serverUids;
};

// One chunk of the server list, at most five servers.
class DatabaseServerList : public ServerListPacket {
public:
    static constexpr std::uint32_t TYPE = 0x6a;
    static constexpr int STREAM_SIZE = 212;
    static constexpr int MAX_SERVERS = 5;

    // Entries beyond the five slots are not carried.
    DatabaseServerList(const UID& destination, std::uint32_t isLastPacket,
                       const std::vector<UnicodeString>& names, const std::vector<UID>& uids);
    // A count above five is clamped.
    explicit DatabaseServerList(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t isLastPacket() const { return lastPacket; }
    std::uint8_t getCount() const { return static_cast<std::uint8_t>(getServerCount()); }

private:
    std::uint32_t lastPacket;
};

class DatabaseServerListKel : public DatabaseServerList {
public:
    using DatabaseServerList::DatabaseServerList;
    int process() override { return 1; }
};

// The whole server list in one message; the number comes from the length.
class DatabaseServerListNet : public ServerListPacket {
public:
    static constexpr std::uint32_t TYPE = 0x6b;

    DatabaseServerListNet(const UID& destination, const std::vector<UnicodeString>& names,
                          const std::vector<UID>& uids);
    explicit DatabaseServerListNet(const WireBytes& bytes);

    int getStreamSize() const override { return HEADER_SIZE + ENTRY_SIZE * getServerCount(); }
    void toStream(std::uint8_t* out) const override;
};

class DatabaseServerListNetKel : public DatabaseServerListNet {
public:
    using DatabaseServerListNet::DatabaseServerListNet;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseServerList& message);
std::ostream& operator<<(std::ostream& os, const DatabaseServerListNet& message);
