#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

#include "dezedu/Packet.h"
#include "dezedu/UidPacket.h"

// How many bytes a received message of a type code has.
struct SizeRule {
    enum Form : std::uint8_t {
        FIXED,    // exactly `size` bytes
        MINIMUM,  // at least `size` bytes; the length byte says how many more
        NET,      // a list for the management software: measured by its frame,
                  // at least `size` bytes, its length byte not a size
    };

    Form form;
    int size;  // the least number of bytes a whole message has

    // The sizes a received frame of this code may have at all: an ordinary
    // message's header to its longest, or a Net list's header and UIDs to its longest.
    int leastFrame() const { return form == NET ? UidPacket::HEADER_SIZE : Packet::HEADER_SIZE; }
    int mostFrame() const { return form == NET ? Packet::MAX_NET_SIZE : Packet::MAX_SIZE; }
    // Whether the length byte (byte 2) must agree with the frame's size.
    bool checksLengthByte() const { return form != NET; }
};

// What the unit does with a received message of a type code.
enum class Handling : std::uint8_t {
    OUTSIDE,          // not a code of the message set
    DOES_NOT_EXIST,   // listed by the message set, but no such message exists
    NOT_IMPLEMENTED,  // a message the unit does not handle
    BUILT,            // built as its KEL-side class and processed
};

// One type code of the message set, all that the unit knows of it.
struct MessageKind {
    using Build = std::unique_ptr<Packet> (*)(const WireBytes&);
    // Prints the packet with the class's print; false, writing nothing, when
    // the packet is not of the class.
    using Print = bool (*)(std::ostream&, const Packet&);

    std::uint8_t code;
    Handling handling;
    const char* name;    // the message class, or null for a code without one
    bool addressed;      // carries a destination and a source UID after the header
    bool commissioning;  // let through while the unit is commissioned
    SizeRule size;
    Build build;  // the KEL-side object from received bytes; null unless BUILT
    Print print;  // null for a code without a class

    bool known() const { return handling != Handling::OUTSIDE; }
    bool hasClass() const { return name != nullptr; }
};

// The one list of DEZEDU type codes. Lookup by code is one index into a table
// of all 256 byte values; codes beyond a byte are outside the message set.
class MessageCatalogue {
public:
    static const MessageKind& kind(std::uint32_t code);

    // The codes of the message set in ascending order.
    static const MessageKind* begin();
    static const MessageKind* end();
};
