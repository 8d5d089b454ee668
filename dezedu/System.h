/*
 * Gives three messages their own meaning for the two values of BytePairPacket: each class maps its
 * getters and setters onto first and second and adds no data. A purpose is the second value of a
 * System but the first of a SystemResult, so code should go through the accessors and not rely on
 * positions. SystemKel dispatches to a handler, while the other two Kel classes just return 1.
 */
#pragma once

#include <ostream>

#include "dezedu/BytePayload.h"

// A system request (action and purpose).
class System : public BytePairPacket {
public:
    static constexpr std::uint32_t TYPE = 0x80;

    // The codes that both System and SystemResult carry as their purpose; 9 is not used. A new one
    // also needs a row in purposeName() in System.cpp to be printed by name.
    enum Purpose : std::uint32_t {
        RESULT = 1,
        FORCE = 2,
        COMMAND_LINE = 3,
        CHANGE_PASSWD = 4,
        USER_SETTINGS = 5,
        USER_STATUS = 6,
        DISMISS_USER = 7,
        DISMISS_SERVER = 8,
        SELF_TEST = 10,
        DISCOVERY = 11,
        INFO = 12,
        AUTO_LOGIN = 13,
    };

    System(const UID& destination, std::uint32_t action, std::uint32_t purpose)
        : BytePairPacket(TYPE, destination, action, purpose) {}
    explicit System(const WireBytes& bytes) : BytePairPacket(bytes) {}

    std::uint32_t getAction() const { return first; }
    std::uint32_t getPurpose() const { return second; }
    void setAction(std::uint32_t value) { first = value; }
    void setPurpose(std::uint32_t value) { second = value; }
};

class SystemKel : public System {
public:
    using System::System;
    int process() override;
};

// The answer to a system request: its purpose and whether it succeeded.
class SystemResult : public BytePairPacket {
public:
    static constexpr std::uint32_t TYPE = 0x81;

    // The result is kept, and sent, as 1 or 0.
    SystemResult(const UID& destination, std::uint32_t purpose, std::uint32_t result)
        : BytePairPacket(TYPE, destination, purpose, flagByte(result)) {}
    // Brings the received byte to 1 or 0 as well, after the base has read it.
    explicit SystemResult(const WireBytes& bytes);

    std::uint32_t getPurpose() const { return first; }
    std::uint32_t getResult() const { return second; }
    void setPurpose(std::uint32_t value) { first = value; }
    // Goes through flagByte() again, since a plain assignment would let other values into the
    // message.
    void setResult(std::uint32_t value) { second = flagByte(value); }
};

class SystemResultKel : public SystemResult {
public:
    using SystemResult::SystemResult;
    // Returns 1 at once: no handler is called and no field is looked at.
    int process() override { return 1; }
};

// Sets or reports whether users are logged in automatically.
class SystemAutoLogin : public BytePairPacket {
public:
    static constexpr std::uint32_t TYPE = 0x8d;

    // The flag is kept, and sent, as 1 or 0.
    SystemAutoLogin(const UID& destination, std::uint32_t action, std::uint32_t autoLogin)
        : BytePairPacket(TYPE, destination, action, flagByte(autoLogin)) {}
    // The received flag gets the same treatment as the result in SystemResult.
    explicit SystemAutoLogin(const WireBytes& bytes);

    std::uint32_t getAction() const { return first; }
    std::uint32_t getAutoLogin() const { return second; }
    void setAction(std::uint32_t value) { first = value; }
    void setAutoLogin(std::uint32_t value) { second = flagByte(value); }
};

class SystemAutoLoginKel : public SystemAutoLogin {
public:
    using SystemAutoLogin::SystemAutoLogin;
    int process() override { return 1; }
};

std::ostream& operator<<(std::ostream& os, const System& message);
std::ostream& operator<<(std::ostream& os, const SystemResult& message);
std::ostream& operator<<(std::ostream& os, const SystemAutoLogin& message);
