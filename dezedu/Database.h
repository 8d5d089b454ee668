/*
 * Declares the one-value request on the store and the result message that reports on it. The
 * request's payload is a purpose; the result adds a second value, the outcome. Their Kel variants
 * are processed on receipt: a request goes to a handler, a result just returns 1.
 */
#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// A request on the user and rights store, named by its purpose.
class Database : public OneBytePacket {
public:
    static constexpr std::uint32_t TYPE = 0x60;

    // The numbers match DatabaseResult::Purpose for 0 to 3, 13 and 14, but not for the lists:
    // GET_USER_LIST is 4 and GOT_USER_LIST 10, GET_SERVER_LIST is 5 and GOT_SERVER_LIST 12.
    // Copying a request's purpose into a result therefore doesn't work for these.
    enum Purpose : std::uint32_t {
        START_COMMISION = 0,
        EXIT_COMMISION = 1,
        CLEAR_USERS = 2,
        CLEAR_SERVERS = 3,
        GET_USER_LIST = 4,
        GET_SERVER_LIST = 5,
        START_DB_SYNC = 13,
        EXIT_DB_SYNC = 14,
    };

    Database(const UID& destination, std::uint32_t purpose)
        : OneBytePacket(TYPE, destination, purpose) {}
    explicit Database(const WireBytes& bytes) : OneBytePacket(bytes) {}

    std::uint32_t getPurpose() const { return value; }
    void setPurpose(std::uint32_t purpose) { value = purpose; }
};

class DatabaseKel : public Database {
public:
    using Database::Database;
    int process() override;
};

// The answer to a store request: its purpose and whether it succeeded.
class DatabaseResult : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x61;
    // A 20-byte header, 1 byte of purpose and 1 byte of result.
    static constexpr int STREAM_SIZE = 22;

    enum Purpose : std::uint32_t {
        STARTED_COMMISION = 0,
        EXITED_COMMISION = 1,
        USERS_DB_CLEARED = 2,
        SERVER_DB_CLEARED = 3,
        UPDATED_USER = 6,
        USER_CREATED = 7,
        USER_DELETED = 8,
        CHANGED_NAME = 9,
        GOT_USER_LIST = 10,
        GOT_SERVER_RIGHTS = 11,
        GOT_SERVER_LIST = 12,
        STARTED_DB_SYNC = 13,
        EXITED_DB_SYNC = 14,
    };

    DatabaseResult(const UID& destination, std::uint32_t purpose, std::uint32_t result);
    explicit DatabaseResult(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getPurpose() const { return purpose; }
    std::uint32_t getResult() const { return result; }
    void setPurpose(std::uint32_t value) { purpose = value; }
    void setResult(std::uint32_t value) { result = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t purpose;
    // Held in 32 bits but sent as a flag, so it tells only success or failure.
    std::uint32_t result;
};

class DatabaseResultKel : public DatabaseResult {
public:
    using DatabaseResult::DatabaseResult;
    int process() override { return 1; }
};

std::ostream& operator<<(std::ostream& os, const Database& message);
std::ostream& operator<<(std::ostream& os, const DatabaseResult& message);
