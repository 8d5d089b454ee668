/*
 * Declares fixed-size messages about user records and device names. Each has a plain class that
 * holds and encodes the fields, and a Kel class that adds process(). An object is built either
 * from values, in order to send it, or from received bytes; toStream() writes both kinds in the
 * same layout, and getStreamSize() tells the length beforehand.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// The messages that create, change and delete one user record. Passwords
// travel on the wire but never appear in a print.

class DatabaseNewUser : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x62;
    // 20 header bytes, two names of 30 bytes and one priority byte: 20 + 60 + 1. A change to
    // fields() needs a matching change here.
    static constexpr int STREAM_SIZE = 81;

    // The strings are taken by value and moved into the members, so a caller that gives up its own
    // string avoids a copy.
    DatabaseNewUser(const UID& destination, UnicodeString userName, UnicodeString password,
                    std::uint32_t priority);
    explicit DatabaseNewUser(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    // No length is passed in, so `out` must have room for getStreamSize() bytes.
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getUserName() const { return userName; }
    const UnicodeString& getPassword() const { return password; }
    std::uint32_t getPriority() const { return priority; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setPassword(const UnicodeString& value) { password = value; }
    // Stores the value without a range check, though the wire has a single byte for it.
    void setPriority(std::uint32_t value) { priority = value; }

private:
    // Defined in the .cpp file, which is enough because its callers, the byte constructor and
    // toStream(), are there too.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString userName;
    UnicodeString password;
    std::uint32_t priority;
};

// Inherits the constructors, so the same class serves for sending from values and for processing
// received bytes.
class DatabaseNewUserKel : public DatabaseNewUser {
public:
    using DatabaseNewUser::DatabaseNewUser;
    int process() override;
};

class DatabaseUpdateUser : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x63;
    // One name more than DatabaseNewUser: 20 + 3 * 30 + 1.
    static constexpr int STREAM_SIZE = 111;

    // Three strings in a row: a swapped pair compiles, so keep to old name, new name, password.
    DatabaseUpdateUser(const UID& destination, UnicodeString oldName, UnicodeString newName,
                       UnicodeString password, std::uint32_t priority);
    explicit DatabaseUpdateUser(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getOldName() const { return oldName; }
    const UnicodeString& getNewName() const { return newName; }
    const UnicodeString& getPassword() const { return password; }
    std::uint32_t getPriority() const { return priority; }
    void setOldName(const UnicodeString& value) { oldName = value; }
    void setNewName(const UnicodeString& value) { newName = value; }
    void setPassword(const UnicodeString& value) { password = value; }
    void setPriority(std::uint32_t value) { priority = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString oldName;
    UnicodeString newName;
    UnicodeString password;
    std::uint32_t priority;
};

class DatabaseUpdateUserKel : public DatabaseUpdateUser {
public:
    using DatabaseUpdateUser::DatabaseUpdateUser;
    int process() override;
};

class DatabaseDeleteUser : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x64;
    // The header and a single name: 20 + 30.
    static constexpr int STREAM_SIZE = 50;

    DatabaseDeleteUser(const UID& destination, UnicodeString userName);
    explicit DatabaseDeleteUser(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getUserName() const { return userName; }
    void setUserName(const UnicodeString& value) { userName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString userName;
};

class DatabaseDeleteUserKel : public DatabaseDeleteUser {
public:
    using DatabaseDeleteUser::DatabaseDeleteUser;
    int process() override;
};

// A device's new name; the unit stores nothing and acknowledges it.
class DatabaseUpdateName : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x65;
    // The header, a UID of 8 bytes and a name: 20 + 8 + 30.
    static constexpr int STREAM_SIZE = 58;

    // `destination` is the unit the message goes to, `uid` the device that gets the new name. Both
    // have the same type, so the compiler does not notice a swap.
    DatabaseUpdateName(const UID& destination, const UID& uid, UnicodeString newName);
    explicit DatabaseUpdateName(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    // Unlike the new name, the UID has no setter and stays as it was built or read.
    const UID& getUid() const { return uid; }
    const UnicodeString& getNewName() const { return newName; }
    void setNewName(const UnicodeString& value) { newName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UID uid;
    UnicodeString newName;
};

class DatabaseUpdateNameKel : public DatabaseUpdateName {
public:
    using DatabaseUpdateName::DatabaseUpdateName;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseNewUser& message);
std::ostream& operator<<(std::ostream& os, const DatabaseUpdateUser& message);
std::ostream& operator<<(std::ostream& os, const DatabaseDeleteUser& message);
std::ostream& operator<<(std::ostream& os, const DatabaseUpdateName& message);
