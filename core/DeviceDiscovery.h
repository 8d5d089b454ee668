#pragma once

#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

// Turns the events of the unit's ports into the live device database: cables
// found and lost, echoes, name reports and the reports of cascaded units; and
// tells the neighbours which computers can be reached through this unit.
// Called with the core lock held.
class DeviceDiscovery {
public:
    static DeviceDiscovery& instance();
    DeviceDiscovery(const DeviceDiscovery&) = delete;
    DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

    // The port scanner's reports: a cable appeared (or a re-ping), a cable vanished.
    void deviceConnected(int port);
    void deviceDisconnected(int port);
    // 1 while the scanner's initial CIP-side scan runs; 1 also zeroes the count.
    void setInitialScan(int flag);
    int getNameReportCount() const { return nameReportCount; }
    // Announces a CIP coming (present 1) or going (0) to the units and stations above.
    void informUpstream(const UID& cip, const UnicodeString& name, int present);

private:
    DeviceDiscovery() = default;

    int initialScan = 0;
    int nameReportCount = 0;
};
