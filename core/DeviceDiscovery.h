#pragma once

#include <atomic>

#include "dezedu/Link.h"
#include "dezedu/UID.h"
#include "dezedu/UnicodeString.h"

class CommsController;

// Turns the events of the unit's ports into the live device database: cables
// found and lost, echoes, name reports and the reports of cascaded units; and
// tells the neighbours which computers can be reached through this unit.
// Called with the core lock held; it takes no lock itself.
class DeviceDiscovery {
public:
    static DeviceDiscovery& instance();
    DeviceDiscovery(const DeviceDiscovery&) = delete;
    DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

    // The controller whose CIP-side master is told what each port holds;
    // without one the master is told nothing.
    void setCommsController(CommsController* controller) { commsController = controller; }

    // The port scanner's reports: a cable appeared (or a re-ping), a cable vanished.
    void deviceConnected(int port);
    void deviceDisconnected(int port);

    // A device answered a ping on the local port from its remote port.
    void cipReported(int localPort, int remotePort, const UID& uid);
    void dovReported(int localPort, int remotePort, const UID& uid);
    void kelReported(int localPort, int remotePort, const UID& uid);

    // The device on the port reported its name.
    void cipNameReported(int port, const UnicodeString& name);
    void kelNameReported(int port, const UnicodeString& name);
    void dovNameReported(int port, const UnicodeString& name);

    // A cascaded unit on the port reports a CIP behind it coming or going.
    void remoteCipConnected(int port, const UID& cip, const UnicodeString& name);
    void remoteCipDisconnected(int port, const UID& cip, const UnicodeString& name);
    // A CIP was renamed by the user station `changer`.
    void cipNameChanged(int port, const UID& cip, const UnicodeString& newName,
                        const UnicodeString& oldName, const UID& changer);

    // 1 while the scanner's initial CIP-side scan runs; 1 also zeroes the count.
    void setInitialScan(int flag);
    // Read by start-up without the core lock while the reports count.
    int getNameReportCount() const { return nameReportCount.load(); }
    // Announces a CIP coming (present 1) or going (0) to the units and stations above.
    void informUpstream(const UID& cip, const UnicodeString& name, int present);

    // An empty or all-blank name becomes the six BCD digits of the serial
    // number followed by nine 0x2020 characters.
    static void applyDefaultName(const UID& uid, UnicodeString& name);

private:
    DeviceDiscovery() = default;

    // Tells the CIP-side link master what the port holds: the device type of
    // a UID (UID::CIP, UID::KEL), or UID::NONE when the device went.
    void setDeviceType(int port, int type);
    // The name of the link's device, empty when it has none.
    static UnicodeString nameOf(const Link& link);
    // Common to the three name reports; the Link of the port, or null.
    Link* nameReported(const char* who, int port, UnicodeString& name);
    void incNameReportCount() { nameReportCount.fetch_add(1); }

    // Tear-down of what ran over a vanished cable.
    void informSwitchedDevices(int port, int isInput);
    void internalCipCleanUp(const UID& uid, int port, Link* link);
    void internalDovCleanUp(const UID& uid, int port, Link* link);
    void internalKelCleanUp(const UID& uid, int port, Link* link);
    int tidyUpBiosSwitch(int port, const UID& cip);
    // Removes the input's switch and lowers the counts of the input and the
    // output once for every DOV that came in through the input.
    void unswitchInput(int inPort, int outPort);
    void unswitchInputsOf(int outPort);

    int initialScan = 0;
    std::atomic<int> nameReportCount{0};
    CommsController* commsController = nullptr;
};
