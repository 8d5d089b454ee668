#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dezedu/DezeduPrintFilter.h"
#include "dezedu/OutboundQueue.h"
#include "dezedu/Packet.h"
#include "app/KelApp.h"
#include "sim/TempBoardRoot.h"

namespace dezedutest {

using Bytes = std::vector<std::uint8_t>;

// Keeps every queued message.
class RecordingQueue : public OutboundQueue {
public:
    struct Sent {
        int port;
        Bytes bytes;
    };

    RecordingQueue() { OutboundQueue::install(this); }
    ~RecordingQueue() override { OutboundQueue::install(nullptr); }

    void queueBytes(int port, int length, const std::uint8_t* bytes) override {
        sent.push_back({port, Bytes(bytes, bytes + length)});
    }

    std::vector<Sent> sent;
};

// The unit's own UID as a test sets it, stored in a blank EEPROM of its own.
class FixedIdentity {
public:
    explicit FixedIdentity(const UID& uid) {
        root.writeFile("/dev/i2c1a", std::string(2048, '\0'));
        set(uid);
    }
    void set(const UID& uid) { KelApp::instance().setSystemUID(uid); }

private:
    sim::TempBoardRoot root;
};

// Sets the print mask for one test and puts the default back.
class ScopedPrintMask {
public:
    explicit ScopedPrintMask(std::uint32_t mask) { DezeduPrintFilter::instance().setMask(mask); }
    ~ScopedPrintMask() { DezeduPrintFilter::instance().setMask(DezeduPrintFilter::ALL); }
};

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

// Builds a message of a received kind from bytes.
struct ReceivedKind {
    const char* name;
    std::uint32_t type;
    int layoutSize;  // the least number of bytes a whole message has
    std::function<std::unique_ptr<Packet>(const WireBytes&)> build;
    std::function<void(std::ostream&, const Packet&)> print;
};

// Every message class the unit builds from received bytes.
const std::vector<ReceivedKind>& receivedKinds();

// A UID message header: 0x60 0x60, length byte, type, destination, source.
Bytes uidHeader(std::uint32_t type, int size, const Bytes& destination, const Bytes& source);

const Bytes kCipUid = {0x01, 0x02, 0x03, 0x12, 0x34, 0x56, 0x10, 0x07};
const Bytes kDovUid = {0x01, 0x05, 0x06, 0x00, 0x00, 0x42, 0x40, 0x01};
const Bytes kKelUid = {0x01, 0x08, 0x09, 0x65, 0x43, 0x21, 0x20, 0x02};
const Bytes kMsaUid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x70, 0x00};

inline UID uidOf(const Bytes& b) { return UID(b.data()); }

}  // namespace dezedutest
