#include "handling/PFKel.h"

#include <iostream>

#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "dezedu/DevicePing.h"
#include "dezedu/DezeduPrinterKel.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/Ps2Stream.h"
#include "dezedu/SoftwareUpgrade.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"
#include "diag/WallTime.h"
#include "handling/DestinationRouting.h"

namespace {

struct HexType {
    std::uint32_t value;
};

std::ostream& operator<<(std::ostream& os, HexType type) {
    return os << "0x[" << Hex{type.value} << "]";
}

void logOutOfBounds(const char* operation, int size) {
    DebugLog(Debug::CRITICAL_ERRORS)
        << " PFKel::" << operation << " Err: size " << size << " passed is out of bounds";
}

// The sizes the type code allows; fewer bytes than a header hold no type code
// and are measured as an ordinary message.
bool sizeIsValid(int size, const std::uint8_t* bytes) {
    if (size < Packet::HEADER_SIZE) {
        logOutOfBounds("createPacket", size);
        return false;
    }
    const SizeRule rule = MessageCatalogue::kind(bytes[3]).size;
    if (size < rule.leastFrame() || size > rule.mostFrame()) {
        logOutOfBounds(rule.checksLengthByte() ? "createPacket" : "createNetPacket", size);
        return false;
    }
    if (rule.checksLengthByte() && bytes[2] + 3 != size) {
        DebugLog(Debug::CRITICAL_ERRORS) << " PFKel::Err : cmdSize 0x" << Hex{bytes[2]}
                                         << " + 3 != size 0x" << Hex{size} << " passed ";
        DebugLog dump(Debug::CRITICAL_ERRORS);
        dump << " Bytes passed are (0x) ";
        for (int i = 0; i < size; ++i) dump << Hex{bytes[i]} << " ";
        return false;
    }
    return true;
}

void logReceived(const ReceivedPacket& packet) {
    DebugLog(Debug::DEZEDU_LEVEL1) << WallTime{} << " PFKel:: Rx packet " << HexType{packet.type()}
                                   << " from Port 0x" << Hex{packet.port};
}

// An addressed message: true when it is handled here.
bool staysHere(const ReceivedPacket& packet) {
    if (packet.size < UidPacket::HEADER_SIZE) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " PFKel::createPacket Err : packet " << HexType{packet.type()} << " of "
            << packet.size << " bytes is shorter than its " << UidPacket::HEADER_SIZE
            << " byte header";
        return false;
    }
    const UID destination(packet.bytes + Packet::HEADER_SIZE);
    const UID source(packet.bytes + Packet::HEADER_SIZE + UID::WIRE_SIZE);
    if (routeByDestination(packet, destination, source)) return true;
    DebugLog(Debug::DEZEDU_LEVEL1) << " PFKel::packet " << HexType{packet.type()} << " to "
                                   << destination << " not processed ";
    return false;
}

// A tone sequence from a user station goes on to the computer it is switched to.
void forwardTones(const ReceivedPacket& packet) {
    const DynamicDB& db = DynamicDB::instance();
    if (db.isDovSidePort(packet.port) == 0) return;
    const int outPort = db.getSwitchedOutPort(packet.port);
    if (outPort == 0) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << " PFKel::ToneSequenceRequest but No Switch from Port 0x" << Hex{packet.port};
        return;
    }
    DebugLog(Debug::DEZEDU_LEVEL2) << " PFKel::ToneSequenceRequest fwd on valid outport ";
    packet.forwardTo(outPort);
}

// A software upgrade request is processed once the core lock is released,
// still on this thread: a self-upgrade waits for the flash programmer (up to
// half an hour) and the pause after it, and meanwhile the hot-plug thread and
// the CIP update must get at the core, while no other message is taken in,
// as this thread takes them in. Its handling takes the core lock itself
// around what it reads of the core.
bool processedOutsideCoreLock(std::uint32_t type) {
    return type == SoftwareUpgrade::TYPE;
}

// The message to process once the core lock is released, if any.
std::unique_ptr<Packet> dispatch(const ReceivedPacket& packet) {
    const MessageKind& kind = MessageCatalogue::kind(packet.type());
    switch (kind.handling) {
        case Handling::BUILT: {
            std::unique_ptr<Packet> message = kind.build(WireBytes(packet.bytes, packet.size));
            // The message has logged why it is not whole.
            if (!message->isWhole()) return nullptr;
            if (Debug::instance().isSet(Debug::DEZEDU_LEVEL2)) {
                std::cout << " PFKel from stream :";
                DezeduPrinterKel::instance().print(message.get());
            }
            message->setPort(static_cast<std::uint32_t>(packet.port));
            if (processedOutsideCoreLock(packet.type())) return message;
            message->process();
            return nullptr;
        }
        case Handling::NOT_IMPLEMENTED:
            DebugLog(Debug::CRITICAL_ERRORS) << " PacketFactoryKel Error : Packet type "
                                             << HexType{packet.type()} << " Not Implemented yet";
            return nullptr;
        default:
            DebugLog(Debug::CRITICAL_ERRORS) << " PacketFactoryKel Error : Packet type "
                                             << HexType{packet.type()} << " Does not exist";
            return nullptr;
    }
}

}  // namespace

PFKel& PFKel::instance() {
    static PFKel factory;
    return factory;
}

void PFKel::createPacket(int size, int port, const std::uint8_t* bytes) {
    if (bytes == nullptr) {
        DebugLog(Debug::CRITICAL_ERRORS) << " PFKel::createPacket Err : stream * is NULL ";
        return;
    }
    if (!sizeIsValid(size, bytes)) return;
    std::unique_ptr<Packet> later;
    {
        const CoreLockHolder core;
        later = handle(ReceivedPacket{size, port, bytes});
    }
    if (later) later->process();
}

std::unique_ptr<Packet> PFKel::handle(const ReceivedPacket& packet) {
    if (!DynamicDB::instance().getPortMap().port(packet.port).valid()) {
        DebugLog(Debug::CRITICAL_ERRORS) << " PFKel::Err : Invalid PortNum " << packet.port;
        return nullptr;
    }
    logReceived(packet);
    const std::uint32_t type = packet.type();
    if (Packet::isUidPacket(type) && !staysHere(packet)) return nullptr;
    if (type == DeviceEcho::TYPE && packet.cameFromNetwork()) {
        DebugLog(Debug::DEZEDU_LEVEL1)
            << " PFKel:: Echo packet on port 0x" << Hex{packet.port} << " not processed ";
        return nullptr;
    }
    if (type == ToneSequenceRequest::TYPE) {
        forwardTones(packet);
        return nullptr;
    }
    return dispatch(packet);
}
