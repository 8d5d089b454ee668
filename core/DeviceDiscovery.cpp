#include "core/DeviceDiscovery.h"

DeviceDiscovery& DeviceDiscovery::instance() {
    static DeviceDiscovery discovery;
    return discovery;
}

void DeviceDiscovery::deviceConnected(int) {}

void DeviceDiscovery::deviceDisconnected(int) {}

void DeviceDiscovery::setInitialScan(int flag) {
    initialScan = flag;
    if (flag != 0) nameReportCount = 0;
}

void DeviceDiscovery::informUpstream(const UID&, const UnicodeString&, int) {}
