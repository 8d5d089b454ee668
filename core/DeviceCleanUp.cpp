/*
 * Tears down what ran over a cable that vanished, or over a port where a CIP is no longer to be
 * found. The order is the same throughout: the neighbours on the switched route are told first,
 * then the unit's own records go, then the switches, and the port's Link last. Each step reads
 * what a later one removes, so the order must be kept. A CIP lost in BIOS mode is the exception:
 * it is only announced as gone, and its records wait for its return.
 */
#include "comms/Port.h"
#include "core/DeviceDiscovery.h"
#include "core/DiscoveryLog.h"
#include "core/DynamicDB.h"
#include "core/PortScanner.h"
#include "core/RouteHandler.h"
#include "core/SwitchHandler.h"
#include "dezedu/Device.h"
#include "dezedu/DezeduHandlerKel.h"
#include "diag/Hex.h"

void DeviceDiscovery::deviceDisconnected(int port) {
    DynamicDB& db = DynamicDB::instance();
    const bool dovSide = db.isDovSidePort(port) != 0;
    Link* link = db.getLink(port);
    // The link master is told before the Link is looked up, so a port without a Link is reported
    // empty too.
    setDeviceType(port, UID::NONE);
    if (!dovSide) PortScanner::instance().clearPortState(port);
    if (link == nullptr) {
        DiscoveryLog() << "DeviceDiscovery::deviceDisconnected  -  no link object for "
                       << " disconnected port 0x" << Hex{port};
        return;
    }
    // The pair is a local copy, so uid stays usable after the clean-up has taken the device's
    // records away.
    const std::pair<int, UID> remote = db.getRemoteUidFromLink(port);
    const UID& uid = remote.second;
    DiscoveryLog() << "DeviceDiscovery::deviceDisconnected  "
                   << "- Link " << *link;

    bool switched = false;
    if (!dovSide && db.outPortSwitched(port) != 0) {
        // The early return leaves Link, switch and registration in place. When the CIP answers
        // again, cipReported either finds it on this port and announces it as present, or retires
        // this port through tidyUpBiosSwitch.
        if (uid.isCip() && link->getState() == Link::BIOS) {
            // The CIP stays registered for its BIOS-mode user until it answers again.
            const UnicodeString name = nameOf(*link);
            DiscoveryLog() << "DeviceDiscovery::deviceDisconnected - "
                           << "Cip is Gone and were In Bios Mode with " << name;
            informUpstream(uid, name, 0);
            return;
        }
        // The route messages name devices looked up through the switch and the records, so they
        // must go out before either is removed.
        informSwitchedDevices(port, 0);
        switched = true;
    } else if (dovSide && db.inPortSwitched(port) != 0) {
        informSwitchedDevices(port, 1);
        switched = true;
    }

    // Each clean-up runs only for a unit that is still registered; the switches and the Link below
    // are removed in either case.
    switch (uid.getType()) {
        case UID::KEL:
            if (db.isConnectedKel(uid) != 0) internalKelCleanUp(uid, port, link);
            break;
        case UID::CIP:
            if (db.isConnectedCip(uid) != 0) internalCipCleanUp(uid, port, link);
            break;
        case UID::DOV:
            if (db.isConnectedDov(uid) != 0) internalDovCleanUp(uid, port, link);
            break;
        default:
            DiscoveryLog() << "DeviceDiscovery::deviceDisconnected  - "
                           << " no internalCleanUp for " << uid;
            break;
    }

    // The switches go only after the clean-up, because the DOV and KEL clean-ups still ask for the
    // output switched to this port.
    if (switched) {
        if (dovSide) {
            unswitchInput(port, db.getSwitchedOutPort(port));
        } else {
            unswitchInputsOf(port);
        }
    }
    // The Link goes last, since the steps above use the pointer and look the port up.
    db.removeLink(port);
}

// The caller finds outPort before the switch is removed. If three DOVs came in through the input,
// both ports' counts drop by three; if none did, only the switch goes.
void DeviceDiscovery::unswitchInput(int inPort, int outPort) {
    DynamicDB& db = DynamicDB::instance();
    SwitchHandler::instance().removeSwitch(inPort);
    const int removed = db.removeAllDovsUsingLink(inPort);
    for (int i = 0; i < removed; ++i) {
        db.decrementLinkCount(inPort);
        db.decrementLinkCount(outPort);
    }
}

void DeviceDiscovery::unswitchInputsOf(int outPort) {
    for (int input : DynamicDB::instance().getSwitchedInPorts(outPort))
        unswitchInput(input, outPort);
}

// With isInput 0 the lost port is an output and the users on its inputs are told; otherwise it is
// an input and the unit below its output is told. A first member of 0 in a looked-up pair means
// that no device was found.
void DeviceDiscovery::informSwitchedDevices(int port, int isInput) {
    DynamicDB& db = DynamicDB::instance();
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    if (isInput == 0) {
        DiscoveryLog() << "DeviceDiscovery::informSwitchedDevices  "
                       << "-  switched outport (cip or kel) disconnected";
        const std::pair<int, UID> cip = db.getCipUidFromLink(port);
        for (int input : db.getSwitchedInPorts(port)) {
            const std::pair<int, UID> user = db.getRemoteUidFromLink(input);
            // An input without a known device is skipped; the others are still told.
            if (cip.first == 0 || user.first == 0) {
                DiscoveryLog() << "DeviceDiscovery::informSwitchedDevices "
                               << "- failed to get cip/dov uids for routeRemove - cip side device";
                continue;
            }
            // The user's UID is given twice: as the unit addressed and as the station whose route
            // ends.
            sender.sendRouteRemove(input, user.second, user.second, cip.second);
        }
        return;
    }
    DiscoveryLog() << "DeviceDiscovery::informSwitchedDevices "
                   << " -  switched inport (dov or kel) disconnected";
    const int output = db.getSwitchedOutPort(port);
    const std::pair<int, UID> next = db.getRemoteUidFromLink(output);
    // Only a cascaded unit is told about a lost input; a CIP cabled directly to the output gets no
    // message.
    if (next.first == 0 || db.isConnectedKel(next.second) == 0) return;
    const std::pair<int, UID> cip = db.getCipUidFromLink(output);
    // The unit below recorded each station by its own UID, not by the unit
    // above that carried it in: each one is named. The input's records are
    // still there; the clean-up removes them afterwards.
    const std::vector<UID> dovs = db.getDovsUsingInPort(port);
    if (cip.first == 0 || dovs.empty()) {
        DiscoveryLog() << "DeviceDiscovery::informSwitchedDevices "
                       << " -  failed to get cip/dov uids for routeRemove - dov side device";
        return;
    }
    for (const UID& dov : dovs) sender.sendRouteRemove(output, next.second, dov, cip.second);
}

void DeviceDiscovery::internalCipCleanUp(const UID& uid, int port, Link* link) {
    // The name is copied before the registration is removed, because the announcement still needs
    // it.
    const UnicodeString name = nameOf(*link);
    DynamicDB::instance().removeConnectedCip(link);
    informUpstream(uid, name, 0);
    RouteHandler::instance().removeSavedPodData(port);
}

void DeviceDiscovery::internalDovCleanUp(const UID& uid, int port, Link* link) {
    DynamicDB& db = DynamicDB::instance();
    RouteHandler& routes = RouteHandler::instance();
    const UnicodeString name = nameOf(*link);
    db.removeConnectedDov(link);
    // This finds the output because deviceDisconnected removes the switch only after this
    // clean-up.
    const int output = db.getSwitchedOutPort(port);
    if (output == 0) {
        DiscoveryLog() << "DeviceDiscovery::internalDovCleanUp  -  "
                       << "no switch so no PodData to remove ";
    } else {
        DiscoveryLog() << "DeviceDiscovery::internalDovCleanUp - PodData to remove ";
        routes.dovRemovedSavedPodData(output, uid);
    }
    routes.clearProcessingRouteRequest(port);
    // Unlike a lost CIP, a lost station is not announced to the units and stations above; the
    // event goes to the MSA address on the UDP port.
    DezeduHandlerKel::instance().sendEventDevice(Port::UDP_NUMBER, UID(UID::MSA), uid, name, 0);
}

void DeviceDiscovery::internalKelCleanUp(const UID& uid, int port, Link* link) {
    DynamicDB& db = DynamicDB::instance();
    // A request waiting on the unit below, or asked by the unit above, ends with its cable.
    RouteHandler::instance().clearProcessingRouteRequest(port);
    // The stations the unit above carried in hold or ask for no pod here any more.
    const int output = db.isDovSidePort(port) != 0 ? db.getSwitchedOutPort(port) : 0;
    // Output 0 means a CIP-side port or an input without a switch, so there is no station's pod
    // data to withdraw.
    if (output != 0) {
        for (const UID& dov : db.getDovsUsingInPort(port))
            RouteHandler::instance().dovRemovedSavedPodData(output, dov);
    }
    const std::vector<DynamicDB::RemoteCip> lost = db.removeRemoteCipsOfKel(uid);
    db.removeConnectedKel(link);
    // The cable is taken out before this test, so only the remaining ones count. With two cables,
    // pulling the first announces nothing; once none is left, the CIPs that were reached through
    // the unit are announced as gone.
    if (db.isConnectedKel(uid) == 0) {
        DiscoveryLog() << "DeviceDiscovery::internalKelCleanUp - "
                       << "last connection gone to uid :" << uid;
        for (const DynamicDB::RemoteCip& cip : lost)
            remoteCipDisconnected(port, cip.first, cip.second);
    }
    RouteHandler::instance().removeSavedPodData(port);
}

// Retires the port on which a CIP was still held when it turns up elsewhere. The port may hold the
// CIP itself or a unit that carried the route to it. Returns 0 when the port has no Link,
// otherwise 1.
int DeviceDiscovery::tidyUpBiosSwitch(int port, const UID& cip) {
    DynamicDB& db = DynamicDB::instance();
    DiscoveryLog() << "DeviceDiscovery::tidyUpBiosSwitch() - cip reappeared on wrong port";
    Link* link = db.getLink(port);
    if (link == nullptr) {
        DiscoveryLog() << "DeviceDiscovery::tidyUpBiosSwitch() - no link object for port 0x"
                       << Hex{port};
        return 0;
    }
    // This must precede unswitchInputsOf, since it finds the users to tell through the switches.
    informSwitchedDevices(port, 0);
    const UID device = link->getDeviceUid();
    // Whatever is not a CIP on this port is handled as a cascaded unit.
    const bool kel = !device.isCip();
    if (kel) {
        // The unit that carried the route is still cabled: its Link stays,
        // only the route through it is withdrawn.
        DezeduHandlerKel::instance().sendRouteRemove(port, device, db.getFirstDovUsingLink(port),
                                                     cip);
    } else {
        internalCipCleanUp(device, port, link);
    }
    unswitchInputsOf(port);
    if (!kel) db.removeLink(port);
    return 1;
}
