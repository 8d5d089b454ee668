/*
 * Base classes for UID messages that carry one or two single bytes after the addresses. Their
 * constructors are protected, so a concrete message derives from one of them, passes its type code
 * and gets size, reading and writing from here.
 */
#pragma once

#include "dezedu/UidPacket.h"

// The UID messages whose payload is one single byte, at 20.
class OneBytePacket : public UidPacket {
public:
    // Twenty bytes of header and addresses plus the one payload byte; a change to fields has to
    // change this too.
    static constexpr int STREAM_SIZE = 21;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

protected:
    OneBytePacket(std::uint32_t type, const UID& destination, std::uint32_t value);
    OneBytePacket(std::uint32_t type, const UID& destination, const UID& source,
                  std::uint32_t value);
    explicit OneBytePacket(const WireBytes& bytes);

    // The WireBytes constructor leaves this out of its initialiser list, so it is 0 until fields
    // reads it.
    std::uint32_t value = 0;

private:
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);
};

// The UID messages whose payload is two single bytes, at 20 and 21.
class BytePairPacket : public UidPacket {
public:
    static constexpr int STREAM_SIZE = 22;

    int getStreamSize() const override { return STREAM_SIZE; }
    void toStream(std::uint8_t* out) const override;

protected:
    BytePairPacket(std::uint32_t type, const UID& destination, std::uint32_t first,
                   std::uint32_t second);
    BytePairPacket(std::uint32_t type, const UID& destination, const UID& source,
                   std::uint32_t first, std::uint32_t second);
    explicit BytePairPacket(const WireBytes& bytes);

    std::uint32_t first = 0;
    std::uint32_t second = 0;

private:
    // A template so that one definition takes both a const and a non-const object; it is defined
    // in the .cpp, where its uses are.
    template <class Self, class Wire>
    static void fields(Self& self, Wire&& wire);
};
