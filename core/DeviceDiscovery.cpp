/*
 * Registers the devices that answer on the ports, gives them names and passes the news to the
 * units and stations above. An echo creates a Link with a placeholder name and usually leads to a
 * name request; the name report then fills in the Device and, for a CIP, announces it. CIPs behind
 * a cascaded unit arrive as reports and are kept in a separate remote list. While initialScan is
 * set, name reports are counted but not announced. A CIP that moves has its old port cleaned up
 * before the new place is recorded.
 */
#include "core/DeviceDiscovery.h"

#include <cstdint>

#include "comms/CommsController.h"
#include "core/DiscoveryLog.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "dezedu/Device.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/UnitIdentity.h"
#include "diag/Hex.h"

namespace {

// The name a new Device carries until its name report arrives.
const UnicodeString& unnamed() {
    static const UnicodeString name(std::string("Unnamed Device"));
    return name;
}

}  // namespace

DeviceDiscovery& DeviceDiscovery::instance() {
    static DeviceDiscovery discovery;
    return discovery;
}

void DeviceDiscovery::setDeviceType(int port, int type) {
    if (commsController != nullptr) commsController->setOutportDeviceConnectedType(port, type);
}

UnicodeString DeviceDiscovery::nameOf(const Link& link) {
    return link.getDevice() != nullptr ? link.getDevice()->getName() : UnicodeString();
}

void DeviceDiscovery::deviceConnected(int port) {
    DiscoveryLog() << "DeviceDiscovery::deviceConnected  -  on port 0x" << Hex{port};
    // A cable on the DOV side is only logged; no ping is sent there.
    if (DynamicDB::instance().isCipSidePort(port) != 0)
        DezeduHandlerKel::instance().sendDevicePing(port);
}

void DeviceDiscovery::setInitialScan(int flag) {
    initialScan = flag;
    // Ending the scan with 0 leaves the count as it stands.
    if (flag != 0) nameReportCount.store(0);
}

// Echoes.

void DeviceDiscovery::cipReported(int localPort, int remotePort, const UID& uid) {
    DynamicDB& db = DynamicDB::instance();
    DiscoveryLog() << "DeviceDiscovery::cipReported() -> localPortNum: 0x" << Hex{localPort}
                   << " remotePortNum: 0x" << Hex{remotePort} << " remoteUid " << uid;
    // A CIP that is still registered was kept over a disconnection or has moved. On its old port
    // its stored name still holds, so it is announced again and the port is marked as named
    // without a new request. On another port the old one is cleaned up first, so that the CIP is
    // not registered twice.
    if (db.isConnectedCip(uid) != 0) {
        const int kept = db.getPortOfDevice(uid);
        if (kept == localPort) {
            DiscoveryLog() << "DeviceDiscovery::cipReported() - cip reappeared on correct port";
            Link* link = db.getLink(localPort);
            informUpstream(uid, link != nullptr ? nameOf(*link) : UnicodeString(), 1);
            PortScanner::instance().setNameReceived(localPort);
            return;
        }
        DiscoveryLog() << "DeviceDiscovery::cipReported() - cip should be on 0x" << Hex{kept};
        tidyUpBiosSwitch(kept, uid);
    }
    // The CIP may also be in BIOS-mode use on a port whose Link is not its own, such as one
    // leading to a cascaded unit; that route is withdrawn as well.
    const int biosPort = db.getBiosPortOfCip(uid);
    if (biosPort != 0) {
        DiscoveryLog() << "DeviceDiscovery::cipReported() - bios cip appeared on local port";
        tidyUpBiosSwitch(biosPort, uid);
    }
    Link* link = new Link(localPort, remotePort, new Device(uid, unnamed()));
    const int added = db.addConnectedCip(localPort, link);
    setDeviceType(localPort, UID::CIP);
    if (added != 0) {
        DezeduHandlerKel::instance().sendNameRequest(localPort, uid);
    } else {
        DiscoveryLog()
            << "DeviceDiscovery::cipReported() -> failed to add cip to connectedCipList ";
        // The database did not take the Link, so it is still owned here.
        delete link;
    }
}

// A station gets the same registration as a CIP, but the CIP-side link master is not told and no
// earlier port is looked for.
void DeviceDiscovery::dovReported(int localPort, int remotePort, const UID& uid) {
    DiscoveryLog() << "DeviceDiscovery::dovReported() -> localPortNum: 0x" << Hex{localPort}
                   << " remotePortNum: 0x" << Hex{remotePort} << " remoteUid " << uid;
    Link* link = new Link(localPort, remotePort, new Device(uid, unnamed()));
    if (DynamicDB::instance().addConnectedDov(localPort, link) != 0) {
        DezeduHandlerKel::instance().sendNameRequest(localPort, uid);
    } else {
        DiscoveryLog()
            << "DeviceDiscovery::dovReported() -> failed to add dov to connectedDovList ";
        delete link;
    }
}

void DeviceDiscovery::kelReported(int localPort, int remotePort, const UID& uid) {
    DynamicDB& db = DynamicDB::instance();
    DiscoveryLog() << "DeviceDiscovery::kelReported() -> localPortNum: 0x" << Hex{localPort}
                   << " remotePortNum: 0x" << Hex{remotePort} << " remoteUid " << uid;
    // The unit's own UID in an echo means that a cable leads back into this unit. Nothing is
    // registered, so it never counts as its own neighbour.
    if (uid == UnitIdentity::systemUid()) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "DeviceDiscovery::kelReported() -> Error Kel plugged into itself Port 0x"
            << Hex{localPort} << " into Port 0x" << Hex{remotePort} << " Please Disconnect !!";
        return;
    }
    // A repeated echo on a registered port keeps its Link and goes on to the steps below.
    if (db.getLink(localPort) == nullptr) {
        // Every cable to one unit shares its Device.
        Device* device = db.getKelDevice(uid);
        Link* link = new Link(localPort, remotePort,
                              device != nullptr ? device : new Device(uid, unnamed()));
        const int added = db.addConnectedKel(localPort, link);
        setDeviceType(localPort, UID::KEL);
        if (added == 0) {
            DiscoveryLog()
                << "DeviceDiscovery::kelReported() -> failed to add kel to connectedKelList ";
            delete link;
            return;
        }
    } else {
        DiscoveryLog() << "DeviceDiscovery::kelReported() -> link already exists for uid: " << uid;
    }
    // The count includes the cable just added. The first cable on the CIP side gives 1 and asks
    // for the name; a second gives 2 and is marked as named at once, because the shared Device
    // gets its name through the first.
    const int connections = db.countKelConnections(uid);
    DiscoveryLog() << "DeviceDiscovery::kelReported() -> Number of Connections to " << uid
                   << " Kel is " << connections;
    const bool upstream = db.isDovSidePort(localPort) != 0;
    if (connections == 1 && !upstream) {
        DezeduHandlerKel::instance().sendNameRequest(localPort, uid);
    } else {
        PortScanner::instance().setNameReceived(localPort);
    }
    // A unit newly cabled above has missed the earlier announcements, so it is sent every CIP
    // known here, local and remote. Further cables to the same unit send nothing, and neither does
    // the initial scan.
    if (initialScan == 0 && connections == 1 && upstream) {
        DezeduHandlerKel& sender = DezeduHandlerKel::instance();
        for (const Link* cip : db.getCipLinks())
            sender.sendEventDevice(localPort, uid, cip->getDeviceUid(), nameOf(*cip), 1);
        for (const DynamicDB::RemoteCip& cip : db.getRemoteCips())
            sender.sendEventDevice(localPort, uid, cip.first, cip.second, 1);
    }
}

// Names.

void DeviceDiscovery::applyDefaultName(const UID& uid, UnicodeString& name) {
    std::uint8_t wire[UnicodeString::WIRE_SIZE];
    name.getBytes(wire);
    bool blank = true;
    // Blank means that every byte is 0x20, which is how 0x2020 characters look on the wire; a
    // single other byte keeps the name as reported.
    for (std::uint8_t byte : wire) blank = blank && byte == 0x20;
    const bool empty = wire[0] == 0 && wire[1] == 0;
    if (!empty && !blank) return;
    const std::uint8_t serial[] = {uid.getByte3(), uid.getByte4(), uid.getByte5()};
    name.clear();
    // Each half byte becomes one digit character: serial bytes 0x12, 0x34, 0x56 give 0x31 to 0x36,
    // the text 123456. The padding then fills the name up to MAX_LENGTH.
    for (std::uint8_t byte : serial) {
        name.append(0x30u + (byte >> 4));
        name.append(0x30u + (byte & 0x0F));
    }
    name.append(UnicodeString::MAX_LENGTH - name.length(), 0x2020);
}

// The name is changed in place, so the caller goes on with the default name if the reported one
// was empty or blank. On null nothing was stored and the caller must stop.
Link* DeviceDiscovery::nameReported(const char* who, int port, UnicodeString& name) {
    DiscoveryLog() << "\nDeviceDiscovery::" << who << "NameReported - port 0x" << Hex{port}
                   << " Name [" << name << "]";
    Link* link = DynamicDB::instance().getLink(port);
    if (link == nullptr || link->getDevice() == nullptr) {
        DiscoveryLog() << "DeviceDiscovery::" << who << "NameReported() - no link object ";
        return nullptr;
    }
    Device& device = *link->getDevice();
    applyDefaultName(device.getUid(), name);
    if (device.getName() != name) device.setName(name);
    return link;
}

void DeviceDiscovery::cipNameReported(int port, const UnicodeString& reported) {
    UnicodeString name = reported;
    Link* link = nameReported("cip", port, name);
    if (link == nullptr) return;
    // During the initial scan the name is stored and counted, but not sent upstream.
    if (initialScan == 0) informUpstream(link->getDeviceUid(), name, 1);
    incNameReportCount();
    PortScanner::instance().setNameReceived(port);
}

// A cascaded unit's name is stored and counted but not announced; only CIPs are made known above.
void DeviceDiscovery::kelNameReported(int port, const UnicodeString& reported) {
    UnicodeString name = reported;
    if (nameReported("kel", port, name) == nullptr) return;
    incNameReportCount();
    PortScanner::instance().setNameReceived(port);
}

// A station's name is only stored: it neither raises the count that start-up reads nor marks a
// port for the scanner.
void DeviceDiscovery::dovNameReported(int port, const UnicodeString& reported) {
    UnicodeString name = reported;
    nameReported("dov", port, name);
}

// Announcements.

void DeviceDiscovery::informUpstream(const UID& cip, const UnicodeString& name, int present) {
    DynamicDB& db = DynamicDB::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    // Both kinds of neighbour above are told, the cascaded units first and then the stations, each
    // on its own port and under its own UID.
    for (const Link* link : db.getUpstreamKelLinks())
        sender.sendEventDevice(link->getPort(), link->getDeviceUid(), cip, name, present);
    for (const Link* link : db.getDovLinks())
        sender.sendEventDevice(link->getPort(), link->getDeviceUid(), cip, name, present);
}

void DeviceDiscovery::remoteCipConnected(int port, const UID& cip, const UnicodeString& name) {
    DynamicDB& db = DynamicDB::instance();
    DiscoveryLog() << "DeviceDiscovery::remoteCipConnected() -> local Port 0x" << Hex{port}
                   << " uid " << cip;
    // A CIP registered on a local port has moved behind the cascaded unit. Its local records go
    // first, which announces it as gone, before it can be announced as present again.
    if (db.isConnectedCip(cip) != 0) tidyUpBiosSwitch(db.getPortOfDevice(cip), cip);
    // Only a result of 1 is announced; with any other result the neighbours hear nothing.
    if (db.remoteCipConnected(port, cip, name) == 1) informUpstream(cip, name, 1);
}

void DeviceDiscovery::remoteCipDisconnected(int port, const UID& cip, const UnicodeString& name) {
    DiscoveryLog() << "DeviceDiscovery::remoteCipDisconnected() -> local Port 0x" << Hex{port}
                   << " uid " << cip;
    // The caller supplies the name, so the announcement does not depend on the record removed
    // here. It goes out whatever the removal finds.
    DynamicDB::instance().remoteCipDisconnected(port, cip);
    informUpstream(cip, name, 0);
}

void DeviceDiscovery::cipNameChanged(int port, const UID& cip, const UnicodeString& newName,
                                     const UnicodeString& oldName, const UID& changer) {
    DynamicDB& db = DynamicDB::instance();
    DiscoveryLog() << "DeviceDiscovery::cipNameChanged  -  portNum: 0x" << Hex{port}
                   << " newName: " << newName;
    bool changed = false;
    // A directly cabled CIP takes precedence; the remote list is consulted only when there is no
    // local Device to rename.
    Link* local = db.isConnectedCip(cip) != 0 ? db.getConnectedCip(cip) : nullptr;
    if (local != nullptr && local->getDevice() != nullptr) {
        Device& device = *local->getDevice();
        if (device.getName() == newName) {
            DiscoveryLog() << "DeviceDiscovery::cipNameChanged  -  newName: " << newName
                           << " is same as oldName " << device.getName();
        } else {
            device.setName(newName);
            changed = true;
        }
    } else if (db.isRemoteCip(cip) != 0) {
        // No comparison is made here, so every rename of a remote CIP counts as a change, while a
        // local one must really differ.
        db.setRemoteCipName(cip, newName);
        changed = true;
    } else {
        DiscoveryLog() << "DeviceDiscovery::cipNameChanged  -  newName: " << newName
                       << " could not find uid on remote list or local list ";
    }
    if (!changed || initialScan != 0) return;
    for (const Link* dov : db.getDovLinks()) {
        // The port the rename came in on is left out, so the news is not sent back to where it
        // came from.
        if (dov->getPort() != port)
            DezeduHandlerKel::instance().sendEventName(dov->getPort(), dov->getDeviceUid(), cip,
                                                       oldName, newName, changer);
    }
}
