#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A user station logs a user in. The password is never printed.
class SystemLoginQuery : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x82;
    static constexpr int STREAM_SIZE = 86;

    SystemLoginQuery(const UID& destination, const UnicodeString& userName,
                     const UnicodeString& password);
    explicit SystemLoginQuery(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getUserName() const { return userName; }
    const UnicodeString& getPassword() const { return password; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setPassword(const UnicodeString& value) { password = value; }

private:
    // Bytes after the fields, sent as 0 and not read.
    static constexpr int RESERVED_SIZE = 6;

    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString userName;
    UnicodeString password;
};

class SystemLoginQueryKel : public SystemLoginQuery {
public:
    using SystemLoginQuery::SystemLoginQuery;
    int process() override;
};

// The answer to a login: the user and the login result.
class SystemLoginResponse : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x83;
    static constexpr int STREAM_SIZE = 57;

    enum Result : std::uint32_t {
        OK_USER = 0,
        OK_ADMIN = 1,
        FAIL_PW = 2,
        FAIL_BUSY = 3,
        FAIL_ACCESS = 4,
    };

    SystemLoginResponse(const UID& destination, const UnicodeString& userName,
                        std::uint32_t result);
    explicit SystemLoginResponse(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getUserName() const { return userName; }
    std::uint32_t getResult() const { return result; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setResult(std::uint32_t value) { result = value; }

private:
    // Bytes after the fields, sent as 0 and not read.
    static constexpr int RESERVED_SIZE = 6;

    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString userName;
    std::uint32_t result;
};

class SystemLoginResponseKel : public SystemLoginResponse {
public:
    using SystemLoginResponse::SystemLoginResponse;
    int process() override { return 1; }
};

// The name a print shows for a login result; "" for a value without one.
const char* loginResultName(std::uint32_t result);

std::ostream& operator<<(std::ostream& os, const SystemLoginQuery& message);
std::ostream& operator<<(std::ostream& os, const SystemLoginResponse& message);
