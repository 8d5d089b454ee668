/*
 * Decides packet by packet whether the packet factory gets to see it. createPacket drops a null or
 * too short packet, then, in commissioning mode, one whose type the message catalogue does not
 * allow, and passes the rest on. setOperatingMode changes the rule from the next packet on.
 * setFactory has to be called before packets arrive, or those that get past the checks are logged
 * and dropped.
 */
#include "comms/DezeduFactoryFilter.h"

#include "dezedu/MessageCatalogue.h"
#include "diag/DebugLog.h"

DezeduFactoryFilter& DezeduFactoryFilter::instance() {
    static DezeduFactoryFilter filter;
    return filter;
}

bool DezeduFactoryFilter::allowedWhileCommissioning(std::uint8_t typeCode) {
    return MessageCatalogue::kind(typeCode).commissioning;
}

int DezeduFactoryFilter::setOperatingMode(int mode) {
    // A refused value leaves the current mode in force.
    if (mode != NORMAL && mode != COMMISSIONING) {
        DebugLog(DebugLog::ALWAYS) << " DezeduFactoryFilter::setOperatingMode() - INVALID MODE";
        return 0;
    }
    DebugLog(DebugLog::ALWAYS) << " DezeduFactoryFilter::setOperatingMode() - "
                               << (mode == NORMAL ? "EXITING" : "ENTERING")
                               << " COMMISSIONING MODE";
    mode_ = mode;
    return 1;
}

void DezeduFactoryFilter::createPacket(int length, int port, const std::uint8_t* bytes) {
    if (bytes == nullptr) {
        DebugLog(DebugLog::ALWAYS) << "DezeduFactoryFilter::createPacket error : stream * is NULL ";
        return;
    }
    // Has to stay ahead of the type lookup, which reads bytes[3].
    if (length < Packet::HEADER_SIZE) {
        DebugLog(DebugLog::ALWAYS)
            << "DezeduFactoryFilter::createPacket  -  packet of " << length << " bytes from port "
            << port << " is shorter than a header; dropped";
        return;
    }
    if (mode_ == COMMISSIONING) {
        DebugLog(Debug::ETHERNET)
            << "DezeduFactoryFilter::createPacket **** COMMISSIONING MODE **** "
            << " FILTERING allowable-message types...";
        if (!allowedWhileCommissioning(bytes[3])) {
            DebugLog(Debug::ETHERNET)
                << "DezeduFactoryFilter::createPacket ** Packet  0x[" << std::hex << std::uppercase
                << static_cast<unsigned>(bytes[3]) << "] not allowed. Dumping it... **";
            return;
        }
        DebugLog(Debug::ETHERNET)
            << "DezeduFactoryFilter::createPacket ** passing onto Dezedu Factory ** ";
    }
    if (factory_ == nullptr) {
        DebugLog(DebugLog::ALWAYS)
            << "DezeduFactoryFilter::createPacket  -  no packet factory; packet of " << length
            << " bytes from port " << port << " dropped";
        return;
    }
    // The pointer goes on as it came; the filter keeps no copy of the bytes.
    factory_->createPacket(length, port, bytes);
}
