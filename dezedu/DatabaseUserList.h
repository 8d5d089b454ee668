#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "dezedu/ListPacket.h"
#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A list of users in 61-byte entries (name, priority, password), held as
// three index-aligned lists.
class UserListPacket : public UidPacket {
public:
    static constexpr int ENTRY_SIZE = 61;

    const std::vector<UnicodeString>& getUserNames() const { return userNames; }
    const std::vector<std::uint32_t>& getPriorities() const { return priorities; }
    const std::vector<UnicodeString>& getPasswords() const { return passwords; }
    int getUserCount() const { return entryCount(); }
    // One line per user, numbered from 1; never a password.
    void printUsers(std::ostream& os) const;

protected:
    // Copies the first `limit` entries that all three lists have.
    UserListPacket(std::uint32_t type, int streamSize, const UID& destination,
                   const std::vector<UnicodeString>& names,
                   const std::vector<std::uint32_t>& priorities,
                   const std::vector<UnicodeString>& passwords, std::size_t limit);
    UserListPacket(const WireBytes& bytes, int layoutSize);

    int entryCount() const { return static_cast<int>(userNames.size()); }
    void readEntries(WireReader& wire, int count);
    void writeEntries(WireWriter& wire) const;

private:
    std::vector<UnicodeString> userNames;
    std::vector<std::uint32_t> priorities;
    std::vector<UnicodeString> passwords;
};

// One chunk of a user list, at most three users.
class DatabaseUserList : public ListChunkPacket<UserListPacket, 3> {
public:
    static constexpr std::uint32_t TYPE = 0x68;
    static constexpr int MAX_USERS = MAX_ENTRIES;

    DatabaseUserList(const UID& destination, std::uint32_t isLastPacket,
                     const std::vector<UnicodeString>& names,
                     const std::vector<std::uint32_t>& priorities,
                     const std::vector<UnicodeString>& passwords)
        : ListChunkPacket(TYPE, destination, isLastPacket, names, priorities, passwords) {}
    explicit DatabaseUserList(const WireBytes& bytes) : ListChunkPacket(bytes) {}
};

class DatabaseUserListKel : public DatabaseUserList {
public:
    using DatabaseUserList::DatabaseUserList;
    int process() override { return 1; }
};

// A whole user list in one message.
class DatabaseUserListNet : public ListNetPacket<UserListPacket> {
public:
    static constexpr std::uint32_t TYPE = 0x69;

    DatabaseUserListNet(const UID& destination, const std::vector<UnicodeString>& names,
                        const std::vector<std::uint32_t>& priorities,
                        const std::vector<UnicodeString>& passwords)
        : ListNetPacket(TYPE, destination, names, priorities, passwords) {}
    // Writes the number of users it read, whatever the switches say.
    explicit DatabaseUserListNet(const WireBytes& bytes);
};

class DatabaseUserListNetKel : public DatabaseUserListNet {
public:
    using DatabaseUserListNet::DatabaseUserListNet;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseUserList& message);
std::ostream& operator<<(std::ostream& os, const DatabaseUserListNet& message);
