/*
 * Declares one message that serves as request and as answer; the purpose code tells which, and the
 * Kel class adds the processing.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A request about one user's rights, or its answer.
class DatabaseUserData : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x6c;
    // 20 header bytes, one purpose byte and a 30-byte name.
    static constexpr int STREAM_SIZE = 51;

    // DezeduHandlerKel::replyGotRights() answers a GET_RIGHTS with GOT_RIGHTS or
    // ERROR_USER_RIGHTS.
    enum Purpose : std::uint32_t {
        CLEAR_RIGHTS = 0,
        GET_RIGHTS = 1,
        GOT_RIGHTS = 2,
        ERROR_USER_RIGHTS = 3,
    };

    DatabaseUserData(const UID& destination, std::uint32_t purpose, UnicodeString userName);
    explicit DatabaseUserData(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    // Returned as a plain number because a received byte may match none of the enumerators.
    std::uint32_t getPurpose() const { return purpose; }
    const UnicodeString& getUserName() const { return userName; }
    void setPurpose(std::uint32_t value) { purpose = value; }
    void setUserName(const UnicodeString& value) { userName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t purpose;
    UnicodeString userName;
};

class DatabaseUserDataKel : public DatabaseUserData {
public:
    using DatabaseUserData::DatabaseUserData;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const DatabaseUserData& message);
