#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "dezedu/DezeduPrintFilter.h"

class Packet;
class UidPacket;

// The frame of every message print. Construct it with the message's label: it
// reads the print mask and writes the label, the header print and, for UID
// messages, " Dest" and " Src", as far as the mask selects them. The message
// then writes its information part when info() is true.
class MessagePrint {
public:
    MessagePrint(std::ostream& os, const char* label, const Packet& packet);
    MessagePrint(std::ostream& os, const char* label, const UidPacket& packet);
    MessagePrint(const MessagePrint&) = delete;
    MessagePrint& operator=(const MessagePrint&) = delete;

    bool info() const { return (mask & DezeduPrintFilter::INFO) != 0; }
    // Ends the line, unless the mask silenced the print.
    void endLine() const;

private:
    std::ostream& os;
    std::uint32_t mask;
};

// A value and the name that prints show for it.
struct ValueName {
    std::uint32_t value;
    const char* name;
};

// The name of `value`, or "" for a value without one.
template <std::size_t N>
const char* nameOf(const ValueName (&names)[N], std::uint32_t value) {
    for (const ValueName& entry : names) {
        if (entry.value == value) return entry.name;
    }
    return "";
}

inline const char* trueOrFalse(std::uint32_t flag) {
    return flag != 0 ? "TRUE" : "FALSE";
}
