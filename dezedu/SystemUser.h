/*
 * Defines three addressed messages of fixed length: one carries a user's station details, the
 * other two a dismissal with the administrator's name. Each can be built from values or from
 * received bytes, and is written back with toStream(). The Kel variants inherit those constructors
 * and add only process(), the step that acts on a message.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"
#include "dezedu/UnicodeString.h"

// A user station reports its user and the CIP it is on.
class SystemUserStatus : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x88;
    // 20 header bytes, 8 for the UID, 1 for each of the two types and 30 for the name.
    static constexpr int STREAM_SIZE = 60;

    SystemUserStatus(const UID& destination, const UID& cipUid, const std::uint32_t& keyboardType,
                     const std::uint32_t& mouseType, const UnicodeString& userName);
    explicit SystemUserStatus(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    // The buffer must have room for getStreamSize() bytes, since no length is passed in.
    void toStream(std::uint8_t* out) const override;

    const UID& getCipUid() const { return cipUid; }
    std::uint32_t getKeyboardType() const { return keyboardType; }
    std::uint32_t getMouseType() const { return mouseType; }
    const UnicodeString& getUserName() const { return userName; }
    void setCipUid(const UID& value) { cipUid = value; }
    void setKeyboardType(std::uint32_t value) { keyboardType = value; }
    void setMouseType(std::uint32_t value) { mouseType = value; }
    // The stream size stays 60 whatever the name, so changing a field never requires a size
    // update.
    void setUserName(const UnicodeString& value) { userName = value; }

private:
    // Static and templated on Self so that one field list serves both a const object being written
    // and a mutable one being read. The body is in the source file, so it can be used only there.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UID cipUid;
    // Held in 32 bits, but the wire has one byte for it, so only 0 to 255 can be carried; the same
    // goes for the mouse type.
    std::uint32_t keyboardType;
    std::uint32_t mouseType;
    UnicodeString userName;
};

class SystemUserStatusKel : public SystemUserStatus {
public:
    using SystemUserStatus::SystemUserStatus;
    // Unlike the two dismissals, a status is not passed to a handler: this returns 1 and does
    // nothing else.
    int process() override { return 1; }
};

// An administrator dismisses a user.
class SystemDismissUser : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x89;
    // 20 header bytes and two names of 30.
    static constexpr int STREAM_SIZE = 80;

    SystemDismissUser(const UID& destination, const UnicodeString& userName,
                      const UnicodeString& adminName);
    explicit SystemDismissUser(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UnicodeString& getUserName() const { return userName; }
    const UnicodeString& getAdminName() const { return adminName; }
    void setUserName(const UnicodeString& value) { userName = value; }
    void setAdminName(const UnicodeString& value) { adminName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UnicodeString userName;
    UnicodeString adminName;
};

class SystemDismissUserKel : public SystemDismissUser {
public:
    using SystemDismissUser::SystemDismissUser;
    int process() override;
};

// An administrator dismisses a server.
class SystemDismissServer : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0x8a;
    // 20 header bytes, 8 for the server UID and 30 for the name.
    static constexpr int STREAM_SIZE = 58;

    SystemDismissServer(const UID& destination, const UID& serverUid,
                        const UnicodeString& adminName);
    explicit SystemDismissServer(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    const UID& getServerUid() const { return serverUid; }
    const UnicodeString& getAdminName() const { return adminName; }
    void setServerUid(const UID& value) { serverUid = value; }
    void setAdminName(const UnicodeString& value) { adminName = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    UID serverUid;
    UnicodeString adminName;
};

class SystemDismissServerKel : public SystemDismissServer {
public:
    using SystemDismissServer::SystemDismissServer;
    int process() override;
};

// These three leave the line open.
std::ostream& operator<<(std::ostream& os, const SystemUserStatus& message);
std::ostream& operator<<(std::ostream& os, const SystemDismissUser& message);
std::ostream& operator<<(std::ostream& os, const SystemDismissServer& message);
