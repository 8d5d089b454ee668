/*
 * Converts the common message header to and from wire bytes and sends whole messages. One field
 * list, header(), serves both directions, so reading and writing keep the same order. To send, a
 * buffer of getStreamSize() bytes is filled by the derived class's toStream() and handed to
 * OutboundQueue.
 */
#include "dezedu/Packet.h"

#include <iomanip>
#include <vector>

#include "dezedu/MessageCatalogue.h"
#include "dezedu/OutboundQueue.h"
#include "diag/DebugLog.h"
#include "diag/StreamState.h"
#include "diag/WallTime.h"

Packet::Packet(std::uint32_t header, std::uint32_t type, int streamSize) : type(type) {
    setHeader(header);
    setCmdSize(streamSize);
}

Packet::Packet(const WireBytes& bytes, int layoutSize) {
    fromStream(bytes);
    // The header is read first so that the diagnostic can name the type code. The object is still
    // built; callers learn of the short frame from isWhole().
    if (bytes.size() < layoutSize) {
        whole = false;
        DebugLog(Debug::CRITICAL_ERRORS)
            << " Packet::fromStream Err : packet 0x[" << std::uppercase << std::hex << type
            << "] of " << std::dec << bytes.size() << " bytes is shorter than its " << layoutSize
            << " byte layout";
    }
}

// With 6 available, a claim of 10 is logged and gives 6; a claim of 6 or less comes back
// unchanged.
int Packet::clampCount(int claimed, int available) const {
    if (claimed <= available) return claimed;
    DebugLog(Debug::CRITICAL_ERRORS)
        << " Packet::fromStream Err : packet 0x[" << std::uppercase << std::hex << type
        << "] claims " << std::dec << claimed << " entries but holds " << available;
    return available;
}

void Packet::setCmdSize(int size) {
    // A size of 22 gives 19. The cast keeps the low 8 bits, so 258 is the largest size that does
    // not wrap.
    cmdSize = static_cast<std::uint8_t>(size == 0 ? 1 : size - 3);
}

template <class Self, class Wire>
void Packet::header(Self& self, Wire&& wire) {
    // The order of these calls is the wire order.
    wire.byte(self.byte0).byte(self.byte1).byte(self.cmdSize).byte(self.type);
}

void Packet::fromStream(const WireBytes& bytes) {
    header(*this, WireReader(bytes));
}

WireWriter Packet::writeHeader(std::uint8_t* out) const {
    WireWriter wire(out, getStreamSize());
    header(*this, wire);
    return wire;
}

void Packet::send(int port) const {
    DebugLog(Debug::DEZEDU_LEVEL1)
        << WallTime{} << " Queuing"
        << " packet 0x[" << std::uppercase << std::hex << type << "] on Port 0x" << port;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(getStreamSize()));
    toStream(bytes.data());
    OutboundQueue::deliver(port, static_cast<int>(bytes.size()), bytes.data());
}

bool Packet::isUidPacket(std::uint32_t type) {
    return MessageCatalogue::kind(type).addressed;
}

std::ostream& operator<<(std::ostream& os, const Packet& packet) {
    StreamState restore(os);
    os << std::uppercase << std::setfill('0') << std::hex << "Header[0x" << std::setw(2)
       << packet.getByte0() << ":0x" << std::setw(2) << packet.getByte1() << ":" << std::dec
       << std::setw(2) << static_cast<unsigned>(packet.getCmdSize()) << ":0x" << std::hex
       << std::setw(2) << packet.getType() << "]";
    return os;
}
