#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "dezedu/WireBytes.h"

// The base of every DEZEDU message: the 4-byte header (two link address bytes,
// the length byte, the type code) and the port a received message arrived on.
class Packet {
public:
    // Header bytes 0 and 1: messages with addresses as a rule, and the rest.
    static constexpr std::uint32_t UID_HEADER = 0x60;
    static constexpr std::uint32_t PLAIN_HEADER = 0x70;
    static constexpr int HEADER_SIZE = 4;
    // The longest ordinary message; its length byte is its size less 3.
    static constexpr int MAX_SIZE = 255;
    // The longest list message for the management software, measured by its frame.
    static constexpr int MAX_NET_SIZE = 16384;

    virtual ~Packet() = default;
    // The unit's handling of a received message; 1 or 0 as each message says.
    virtual int process() = 0;
    virtual int getStreamSize() const = 0;
    // Writes the whole wire form into getStreamSize() bytes.
    virtual void toStream(std::uint8_t* out) const = 0;

    void setHeader(std::uint32_t value) { byte0 = byte1 = value; }
    // The length byte from the total wire size: size - 3, or 1 for a size of 0.
    void setCmdSize(int size);
    // The length byte of a list for the management software follows its number
    // of entries instead; receivers measure such a message by its frame.
    void setListLength(std::size_t entries) { setCmdSize(static_cast<int>(entries & 0xFF)); }
    void fromStream(const WireBytes& bytes);
    // Serialises the message and queues the bytes on the port.
    void send(int port) const;

    // A boolean byte on the wire: 1 for any non-zero flag, else 0.
    static std::uint8_t flagByte(std::uint32_t flag) { return flag != 0 ? 1 : 0; }

    // Whether the type code is one of the messages that carry two UIDs.
    static bool isUidPacket(std::uint32_t type);

    std::uint32_t getByte0() const { return byte0; }
    std::uint32_t getByte1() const { return byte1; }
    std::uint8_t getCmdSize() const { return cmdSize; }
    std::uint32_t getType() const { return type; }
    std::uint32_t getPort() const { return port; }
    void setPort(std::uint32_t value) { port = value; }

    // False for a message read from fewer bytes than its layout needs: the
    // missing bytes were read as 0 and the message must not be acted on.
    bool isWhole() const { return whole; }

protected:
    Packet(std::uint32_t header, std::uint32_t type, int streamSize);
    // Reads the header; `layoutSize` is the least number of bytes the class reads.
    Packet(const WireBytes& bytes, int layoutSize);
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;

    // A message's payload follows its header. `payload` gives the reader of
    // received bytes, and `writeHeader` writes the header into getStreamSize()
    // bytes and gives the writer, both at the payload's first byte; UidPacket's
    // own, which hide these, start after the UIDs. Each message class
    // describes its payload once, in wire order, as
    //     template <class Self, class Wire> static void fields(Self& self, Wire&& wire);
    // which its bytes constructor runs with `payload(bytes)` and its toStream
    // with `writeHeader(out)`.
    static WireReader payload(const WireBytes& bytes) { return WireReader(bytes, HEADER_SIZE); }
    WireWriter writeHeader(std::uint8_t* out) const;
    // The size a received message's length byte gives (its value + 3), for
    // the messages whose last field runs to it.
    int sizeFromLengthByte() const { return cmdSize + 3; }

    // A received count that claims more entries than the message holds is cut
    // to `available`, with a diagnostic.
    int clampCount(int claimed, int available) const;

private:
    template <class Self, class Wire>
    static void header(Self& self, Wire&& wire);

    std::uint32_t byte0 = 0;
    std::uint32_t byte1 = 0;
    std::uint8_t cmdSize = 0;
    std::uint32_t type = 0;
    std::uint32_t port = 0;
    bool whole = true;
};

// Header[0x60:0x60:19:0x50]; leaves the stream in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Packet& packet);
