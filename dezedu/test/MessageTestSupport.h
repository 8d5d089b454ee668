#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ReceivedKinds.h"
#include "dezedu/DezeduPrintFilter.h"
#include "dezedu/Packet.h"
#include "dezedu/WireBytes.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"

namespace dezedutest {

using Bytes = std::vector<std::uint8_t>;

// Sets the print mask for one test and puts the default back.
class ScopedPrintMask {
public:
    explicit ScopedPrintMask(std::uint32_t mask) { DezeduPrintFilter::instance().setMask(mask); }
    ~ScopedPrintMask() { DezeduPrintFilter::instance().setMask(DezeduPrintFilter::ALL); }
};

// The bytes of `a`, then those of `b`.
Bytes operator+(Bytes a, const Bytes& b);
// The 30 wire bytes of a name.
Bytes name(const char* text);
// The bytes as a received message reads them.
WireBytes view(const Bytes& bytes);

inline Bytes wireOf(const Packet& packet) {
    Bytes out(static_cast<std::size_t>(packet.getStreamSize()), 0xEE);
    packet.toStream(out.data());
    return out;
}

template <class Message>
std::string printOf(const Message& message) {
    std::ostringstream os;
    os << message;
    return os.str();
}

// A UID message header: 0x60 0x60, length byte, type, destination, source.
Bytes uidHeader(std::uint32_t type, int size, const Bytes& destination, const Bytes& source);

const Bytes kCipUid = {0x01, 0x02, 0x03, 0x12, 0x34, 0x56, 0x10, 0x07};
const Bytes kDovUid = {0x01, 0x05, 0x06, 0x00, 0x00, 0x42, 0x40, 0x01};
const Bytes kKelUid = {0x01, 0x08, 0x09, 0x65, 0x43, 0x21, 0x20, 0x02};
const Bytes kMsaUid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x70, 0x00};

inline UID uidOf(const Bytes& b) {
    return UID(b.data());
}

}  // namespace dezedutest
