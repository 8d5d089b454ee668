/*
 * Declares the message that sets or asks a CIP's port status and the reply to it, both eight bytes
 * long with four single-byte values. The plain classes hold the values and the wire format; the
 * Kel classes inherit their constructors and add what process does on arrival. A status request
 * needs no work here, while a reply is passed on.
 */
#pragma once

#include <ostream>

#include "dezedu/Packet.h"

// Sets or asks a CIP's port status. Carries no addresses but uses the 0x60 header.
class CipStatus : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x5a;
    static constexpr int STREAM_SIZE = 8;
    // Stands for "leave this value as it is" in lock, mode and count. It shares the byte with real
    // values, so 255 cannot be sent as a setting.
    static constexpr std::uint32_t NO_CHANGE = 255;

    // These values go out as the first payload byte, so the numbers are part of the wire format.
    enum Action : std::uint32_t { SET = 0, GET = 1, RESPONSE = 2 };

    // Lock, mode and count are left unchanged (255).
    explicit CipStatus(std::uint32_t action);
    // A SET.
    CipStatus(std::uint32_t lock, std::uint32_t mode, std::uint32_t count);
    explicit CipStatus(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getAction() const { return action; }
    std::uint32_t getLock() const { return lock; }
    std::uint32_t getMode() const { return mode; }
    std::uint32_t getCount() const { return count; }
    void setAction(std::uint32_t value) { action = value; }
    void setLock(std::uint32_t value) { lock = value; }
    void setMode(std::uint32_t value) { mode = value; }
    void setCount(std::uint32_t value) { count = value; }

private:
    // Self is const for toStream and non-const for the WireBytes constructor, so one list of
    // fields serves both.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    // None of the four has a default; a constructor sets them directly or through fields.
    std::uint32_t action;
    std::uint32_t lock;
    std::uint32_t mode;
    std::uint32_t count;
};

class CipStatusKel : public CipStatus {
public:
    using CipStatus::CipStatus;
    // Nothing to do on this unit.
    int process() override { return 1; }
};

// A CIP's answer to a CipStatus GET.
class CipReply : public Packet {
public:
    static constexpr std::uint32_t TYPE = 0x5b;
    static constexpr int STREAM_SIZE = 8;

    // The parameters follow the wire order, with active between lock and mode. All four have the
    // same type, so the compiler does not catch a swap.
    CipReply(std::uint32_t lock, std::uint32_t active, std::uint32_t mode, std::uint32_t count);
    explicit CipReply(const WireBytes& bytes);

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

    std::uint32_t getLock() const { return lock; }
    std::uint32_t getActive() const { return active; }
    std::uint32_t getMode() const { return mode; }
    std::uint32_t getCount() const { return count; }
    void setLock(std::uint32_t value) { lock = value; }
    void setActive(std::uint32_t value) { active = value; }
    void setMode(std::uint32_t value) { mode = value; }
    void setCount(std::uint32_t value) { count = value; }

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);

    std::uint32_t lock;
    std::uint32_t active;
    std::uint32_t mode;
    std::uint32_t count;
};

class CipReplyKel : public CipReply {
public:
    using CipReply::CipReply;
    int process() override;
};

std::ostream& operator<<(std::ostream& os, const CipStatus& message);
std::ostream& operator<<(std::ostream& os, const CipReply& message);
