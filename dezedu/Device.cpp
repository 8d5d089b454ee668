#include "dezedu/Device.h"

#include "diag/DebugLog.h"

Device::Device(UID uid, UnicodeString name) : uid(uid), name(name) {
    DebugLog(Debug::DISCOVERY) << "Creating Device " << uid;
}

Device::~Device() { DebugLog(Debug::DISCOVERY) << "Removing Device " << uid; }

void Device::release() {
    if (--useCount == 0) delete this;
}

std::ostream& operator<<(std::ostream& os, const Device& device) {
    return os << "Dev" << device.getUid() << "[" << device.getName() << "] U["
              << device.getUseCount() << "]";
}
