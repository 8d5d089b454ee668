#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A user's access rights to servers (each a CIP's UID), in 10-byte entries:
// the server UID, the right, a reserved byte sent as 0.
class RightsPacket : public UidPacket {
public:
    static constexpr int ENTRY_SIZE = 10;

    enum Right : std::uint32_t { NONE = 0, VIEW = 1, NORMAL = 2, POWER = 3, PREEMPTIVE = 4 };

    using Rights = std::map<UID, std::uint32_t>;

    const UnicodeString& getUserName() const { return userName; }
    void setUserName(const UnicodeString& value) { userName = value; }
    const Rights& getRights() const { return rights; }
    // One line per right, numbered from 1.
    void printRights(std::ostream& os) const;

protected:
    // Enters the first `limit` pairs; a server given twice keeps its first right.
    RightsPacket(std::uint32_t type, int streamSize, const UID& destination, UnicodeString userName,
                 const std::vector<UID>& servers, const std::vector<std::uint32_t>& rights,
                 std::size_t limit);
    RightsPacket(const WireBytes& bytes, int layoutSize);

    // The entries, each after the other; the user name and what follows it
    // are the message's own.
    void readRights(WireReader& wire, int count);
    void writeRights(WireWriter& wire) const;

    UnicodeString userName;

private:
    Rights rights;
};

// One chunk of a user's rights, at most 20.
class DatabaseRights : public RightsPacket {
public:
    static constexpr std::uint32_t TYPE = 0x66;
    static constexpr int FIXED_SIZE = 52;
    static constexpr int MAX_RIGHTS = 20;

    // Pairs beyond the 20 that a chunk carries are not entered.
    DatabaseRights(const UID& destination, UnicodeString userName, std::uint32_t isLastPacket,
                   const std::vector<UID>& servers, const std::vector<std::uint32_t>& rights);
    // A count above 20 or above what the length holds is clamped.
    explicit DatabaseRights(const WireBytes& bytes);

    int getStreamSize() const override { return FIXED_SIZE + ENTRY_SIZE * getCount(); }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t isLastPacket() const { return lastPacket; }
    std::uint8_t getCount() const { return static_cast<std::uint8_t>(getRights().size()); }

private:
    std::uint32_t lastPacket = 0;
};

class DatabaseRightsKel : public DatabaseRights {
public:
    using DatabaseRights::DatabaseRights;
    int process() override;
};

// All of a user's rights in one message; the number comes from the length.
class DatabaseRightsNet : public RightsPacket {
public:
    static constexpr std::uint32_t TYPE = 0x67;
    static constexpr int FIXED_SIZE = 50;

    DatabaseRightsNet(const UID& destination, UnicodeString userName,
                      const std::vector<UID>& servers, const std::vector<std::uint32_t>& rights);
    explicit DatabaseRightsNet(const WireBytes& bytes);

    int getStreamSize() const override {
        return FIXED_SIZE + ENTRY_SIZE * static_cast<int>(getRights().size());
    }
    void toStream(std::uint8_t* out) const override;
};

class DatabaseRightsNetKel : public DatabaseRightsNet {
public:
    using DatabaseRightsNet::DatabaseRightsNet;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseRights& message);
std::ostream& operator<<(std::ostream& os, const DatabaseRightsNet& message);
