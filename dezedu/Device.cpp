#include "dezedu/Device.h"

#include "diag/DebugLog.h"

Device::Device(UID uid, UnicodeString name) : uid(uid), name(name) {
    DebugLog(Debug::DISCOVERY) << "Creating Device " << uid;
}

Device::~Device() {
    DebugLog(Debug::DISCOVERY) << "Removing Device " << uid;
}

void Device::release() {
    // The thread that takes the count to 0 sees every change made before the
    // other references were dropped.
    if (useCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

std::ostream& operator<<(std::ostream& os, const Device& device) {
    return os << "Dev" << device.getUid() << "[" << device.getName() << "] U["
              << device.getUseCount() << "]";
}
