/*
 * Declares a fixed-size message holding an action and a UID, and the Kel variant that is processed
 * on receipt.
 */
#pragma once

#include <ostream>

#include "dezedu/UidPacket.h"

// Sets or reports a unit's UID.
class ConfigureUid : public UidPacket {
public:
    static constexpr std::uint32_t TYPE = 0xc3;
    // A 20-byte header, 1 byte of action and an 8-byte UID: 20 + 1 + 8 = 29.
    static constexpr int STREAM_SIZE = 29;

    ConfigureUid(const UID& destination, std::uint32_t action, const UID& uid);
    explicit ConfigureUid(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getAction() const { return action; }
    const UID& getUid() const { return uid; }
    void setAction(std::uint32_t value) { action = value; }
    void setUid(const UID& value) { uid = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    // This UID is the message's content; the destination passed to the constructor goes to the
    // base class and is a separate value.
    std::uint32_t action;
    UID uid;
};

class ConfigureUidKel : public ConfigureUid {
public:
    using ConfigureUid::ConfigureUid;
    int process() override;
};

// Leaves the line open.
std::ostream& operator<<(std::ostream& os, const ConfigureUid& message);
