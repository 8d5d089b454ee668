#include "comms/DezeduFactoryFilter.h"

#include <algorithm>
#include <iterator>

#include "diag/DebugLog.h"

namespace {

constexpr std::uint8_t COMMISSIONING_TYPES[] = {
    0x43, 0x46, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x5B, 0x60, 0x67, 0x69, 0x6B, 0x6C, 0x80, 0x8B, 0x8C, 0xA8,
};

// A DEZEDU header: two address bytes, the length byte and the type code.
constexpr int HEADER_SIZE = 4;

}  // namespace

DezeduFactoryFilter& DezeduFactoryFilter::instance() {
    static DezeduFactoryFilter filter;
    return filter;
}

bool DezeduFactoryFilter::allowedWhileCommissioning(std::uint8_t typeCode) {
    return std::find(std::begin(COMMISSIONING_TYPES), std::end(COMMISSIONING_TYPES), typeCode) !=
           std::end(COMMISSIONING_TYPES);
}

int DezeduFactoryFilter::setOperatingMode(int mode) {
    if (mode != NORMAL && mode != COMMISSIONING) {
        DebugLog(DebugLog::ALWAYS) << " DezeduFactoryFilter::setOperatingMode() - INVALID MODE";
        return 0;
    }
    DebugLog(DebugLog::ALWAYS) << " DezeduFactoryFilter::setOperatingMode() - "
                               << (mode == NORMAL ? "EXITING" : "ENTERING") << " COMMISSIONING MODE";
    mode_ = mode;
    return 1;
}

void DezeduFactoryFilter::createPacket(int length, int port, const std::uint8_t* bytes) {
    if (bytes == nullptr) {
        DebugLog(DebugLog::ALWAYS) << "DezeduFactoryFilter::createPacket error : stream * is NULL ";
        return;
    }
    if (length < HEADER_SIZE) {
        DebugLog(DebugLog::ALWAYS) << "DezeduFactoryFilter::createPacket  -  packet of " << length
                                   << " bytes from port " << port << " is shorter than a header; dropped";
        return;
    }
    if (mode_ == COMMISSIONING) {
        DebugLog(Debug::ETHERNET) << "DezeduFactoryFilter::createPacket **** COMMISSIONING MODE **** "
                                  << " FILTERING allowable-message types...";
        if (!allowedWhileCommissioning(bytes[3])) {
            DebugLog(Debug::ETHERNET) << "DezeduFactoryFilter::createPacket ** Packet  0x[" << std::hex
                                      << std::uppercase << static_cast<unsigned>(bytes[3])
                                      << "] not allowed. Dumping it... **";
            return;
        }
        DebugLog(Debug::ETHERNET) << "DezeduFactoryFilter::createPacket ** passing onto Dezedu Factory ** ";
    }
    if (factory_ == nullptr) {
        DebugLog(DebugLog::ALWAYS) << "DezeduFactoryFilter::createPacket  -  no packet factory; packet of " << length
                                   << " bytes from port " << port << " dropped";
        return;
    }
    factory_->createPacket(length, port, bytes);
}
