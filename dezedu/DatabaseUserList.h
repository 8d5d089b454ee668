#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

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
    int getUserCount() const { return static_cast<int>(userNames.size()); }
    // One line per user, numbered from 1; never a password.
    void printUsers(std::ostream& os) const;

protected:
    // Copies the first `limit` entries that all three lists have.
    UserListPacket(std::uint32_t type, int streamSize, const UID& destination,
                   const std::vector<UnicodeString>& names,
                   const std::vector<std::uint32_t>& priorities,
                   const std::vector<UnicodeString>& passwords, std::size_t limit);
    UserListPacket(const WireBytes& bytes, int layoutSize);

    void readUsers(const WireBytes& bytes, int offset, int count);
    void writeUsers(std::uint8_t* out, int offset) const;

private:
    std::vector<UnicodeString> userNames;
    std::vector<std::uint32_t> priorities;
    std::vector<UnicodeString> passwords;
};

// One chunk of a user list, at most three users.
class DatabaseUserList : public UserListPacket {
public:
    static constexpr std::uint32_t TYPE = 0x68;
    static constexpr int STREAM_SIZE = 205;
    static constexpr int MAX_USERS = 3;

    // Entries beyond the three slots are not carried.
    DatabaseUserList(const UID& destination, std::uint32_t isLastPacket,
                     const std::vector<UnicodeString>& names,
                     const std::vector<std::uint32_t>& priorities,
                     const std::vector<UnicodeString>& passwords);
    // A count above what the slots hold is clamped.
    explicit DatabaseUserList(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t isLastPacket() const { return lastPacket; }
    std::uint8_t getCount() const { return static_cast<std::uint8_t>(getUserCount()); }

private:
    std::uint32_t lastPacket;
};

class DatabaseUserListKel : public DatabaseUserList {
public:
    using DatabaseUserList::DatabaseUserList;
    int process() override { return 1; }
};

// A whole user list in one message; the number of users comes from the length.
class DatabaseUserListNet : public UserListPacket {
public:
    static constexpr std::uint32_t TYPE = 0x69;

    DatabaseUserListNet(const UID& destination, const std::vector<UnicodeString>& names,
                        const std::vector<std::uint32_t>& priorities,
                        const std::vector<UnicodeString>& passwords);
    // Writes the number of users it read, whatever the switches say.
    explicit DatabaseUserListNet(const WireBytes& bytes);

    int getStreamSize() const override { return HEADER_SIZE + ENTRY_SIZE * getUserCount(); }
    void toStream(std::uint8_t* out) const override;
};

class DatabaseUserListNetKel : public DatabaseUserListNet {
public:
    using DatabaseUserListNet::DatabaseUserListNet;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseUserList& message);
std::ostream& operator<<(std::ostream& os, const DatabaseUserListNet& message);
