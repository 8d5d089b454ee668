/*
 * Turns received presence, configure and event messages into calls on device discovery, the reply
 * sender and the unit's own settings. The work starts from the port a message arrived on:
 * DynamicDB tells which side that port is on and what is linked there, and this decides whether a
 * report is passed on. Replies leave through DezeduHandlerKel on the same port. A result of 0
 * marks a message as refused or not handled, but some messages that are ignored or dropped still
 * return 1, so 1 does not prove that anything changed.
 */
#include "handling/PresenceHandlingKel.h"

#include "app/KelApp.h"
#include "comms/Port.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "dezedu/Configure.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/DevicePing.h"
#include "dezedu/DezeduHandlerKel.h"
#include "dezedu/Event.h"
#include "diag/DebugLog.h"
#include "diag/Hex.h"

namespace {

int arrival(const Packet& message) {
    return static_cast<int>(message.getPort());
}

// Where a device of the type may be cabled to this unit.
bool cabledThere(std::uint32_t type, int port) {
    const DynamicDB& db = DynamicDB::instance();
    const bool dovSide = db.isDovSidePort(port) != 0;
    const bool cipSide = db.isCipSidePort(port) != 0;
    switch (type) {
        case UID::CIP:
            return cipSide;
        case UID::DOV:
            return dovSide;
        default:
            return dovSide || cipSide;
    }
}

// The data link on the port leads to a cascaded unit.
bool leadsToUnit(int port) {
    DynamicDB& db = DynamicDB::instance();
    const std::pair<int, UID> remote = db.getRemoteUidFromLink(port);
    // The link must have a remote UID (first is not 0), that UID must be a Kel's, and the Kel must
    // be listed as connected. The first test comes first because the UID means nothing without it.
    return remote.first != 0 && remote.second.isKel() && db.isConnectedKel(remote.second) != 0;
}

}  // namespace

int PresenceHandlingKel::process(const DevicePingKel& m) {
    const int port = arrival(m);
    DezeduHandlerKel& sender = DezeduHandlerKel::instance();
    sender.sendDeviceEcho(port);
    // The echo goes out on every port, the ping back only on a DOV-side one, so a device there is
    // prompted to identify itself in turn.
    if (DynamicDB::instance().isDovSidePort(port) != 0) sender.sendDevicePing(port);
    return 1;
}

int PresenceHandlingKel::process(const DeviceEchoKel& m) {
    // A 0 from the base class ends the handling here, before discovery hears of the device.
    if (PresenceMessageHandling::process(m) == 0) return 0;
    const int port = arrival(m);
    const UID& uid = m.getRemoteUid();
    // The type claimed in the UID is checked against the arrival port. A CIP's echo on a port that
    // is only DOV-side is logged and returns 0, so no link is reported for it.
    if (!cabledThere(uid.getType(), port)) {
        DebugLog(Debug::CRITICAL_ERRORS) << "DeviceEchoKel::process() Device with UID " << uid
                                         << " cannot be cabled to port 0x" << Hex{port};
        return 0;
    }
    DeviceDiscovery& discovery = DeviceDiscovery::instance();
    switch (uid.getType()) {
        case UID::CIP:
            discovery.cipReported(port, m.getRemotePort(), uid);
            break;
        case UID::KEL:
            discovery.kelReported(port, m.getRemotePort(), uid);
            break;
        // A DOV arrives here with its DOV-side port already checked above; so does any other type
        // that is neither CIP nor KEL.
        default:
            discovery.dovReported(port, m.getRemotePort(), uid);
            break;
    }
    return 1;
}

int PresenceHandlingKel::process(const ConfigureKel& m) {
    if (PresenceMessageHandling::process(m) == 0) return 0;
    if (m.getPurpose() == Configure::NAME) {
        DezeduHandlerKel::instance().replyConfigureName(arrival(m), m.getSource());
    } else {
        // Any purpose other than NAME is answered with the UID.
        DezeduHandlerKel::instance().replyConfigureUid(arrival(m), m.getSource());
    }
    return 1;
}

int PresenceHandlingKel::process(const ConfigureNameKel& m) {
    const int port = arrival(m);
    const UID& source = m.getSource();
    DynamicDB& db = DynamicDB::instance();
    DeviceDiscovery& discovery = DeviceDiscovery::instance();
    switch (m.getAction()) {
        case ConfigureSetting::SET:
            // The name is taken only when the message is addressed to this unit's own UID. The
            // reply goes out either way, and after the store, so that a new name is already in
            // place when it is built.
            if (m.getDestination() == KelApp::instance().getSystemUid())
                KelApp::instance().setSystemName(m.getName());
            DezeduHandlerKel::instance().replyConfigureName(port, source);
            return 1;
        case ConfigureSetting::GET:
            DezeduHandlerKel::instance().replyConfigureName(port, source);
            return 1;
        case ConfigureSetting::RESPONSE:
            switch (source.getType()) {
                case UID::CIP:
                    // A name is passed on only from a source listed as connected. From any other
                    // it is dropped, yet the message still counts as handled and returns 1. The
                    // KEL and DOV cases follow the same rule with their own lists.
                    if (db.isConnectedCip(source) != 0)
                        discovery.cipNameReported(port, m.getName());
                    return 1;
                case UID::KEL:
                    if (db.isConnectedKel(source) != 0)
                        discovery.kelNameReported(port, m.getName());
                    return 1;
                case UID::DOV:
                    if (db.isConnectedDov(source) != 0)
                        discovery.dovNameReported(port, m.getName());
                    return 1;
                default:
                    return PresenceMessageHandling::process(m);
            }
        default:
            return 0;
    }
}

int PresenceHandlingKel::process(const ConfigureUidKel& m) {
    // Actions other than SET are accepted without a reply or a change.
    if (m.getAction() != ConfigureSetting::SET) return 1;
    const bool unitUid = m.getUid().isKel();
    if (unitUid) {
        KelApp::instance().setSystemUID(m.getUid());
    } else {
        DebugLog(Debug::CRITICAL_ERRORS) << "ConfigureUidKel::process() - refused UID "
                                         << m.getUid() << " of a device that is not a Kel";
    }
    // Both outcomes are answered, and only after the UID has been set, so the sender learns which
    // UID is now in force. The return value alone tells the caller whether the SET was taken.
    DezeduHandlerKel::instance().replyConfigureUid(arrival(m), m.getSource());
    return unitUid ? 1 : 0;
}

int PresenceHandlingKel::process(const ConfigureDebugKel& m) {
    if (m.getAction() != ConfigureSetting::SET) return 0;
    const int id = static_cast<int>(m.getSwitch());
    // The range is checked before the live switches are touched. Otherwise a number above the
    // limit would be switched on now but have no place in the stored record.
    if (id > KelApp::MAX_STORED_SWITCH) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "ConfigureDebugKel::process() - no stored flag for switch " << id;
        return 0;
    }
    if (id == 0) {
        Debug::instance().clearSwitches();
    } else {
        Debug::instance().addSwitch(id);
    }
    // The live switches change first, then the record; the result is that of the store. Switch 0
    // is passed on as well, so clearing all reaches the record too.
    return KelApp::instance().storeDebugSwitch(id);
}

int PresenceHandlingKel::process(const EventDeviceKel& m) {
    const int port = arrival(m);
    // Events over UDP are ignored without a log line and count as handled.
    if (port == Port::UDP_NUMBER) return 1;
    // TCP skips the link test because no cabled unit stands behind that port. On any other port
    // the event must come from a connected Kel, or it is logged and dropped.
    if (port != Port::TCP_NUMBER && !leadsToUnit(port)) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "EventDeviceKel::process() - dropped, no Kel on port 0x" << Hex{port};
        return 1;
    }
    DeviceDiscovery& discovery = DeviceDiscovery::instance();
    switch (m.getEventType()) {
        case EventDevice::CIP_ON:
            discovery.remoteCipConnected(port, m.getDeviceUid(), m.getDeviceName());
            break;
        case EventDevice::CIP_OFF:
            discovery.remoteCipDisconnected(port, m.getDeviceUid(), m.getDeviceName());
            break;
        default:
            break;
    }
    return 1;
}

int PresenceHandlingKel::process(const EventNameKel& m) {
    if (m.getEventType() == EventName::NAME_UPDATED)
        DeviceDiscovery::instance().cipNameChanged(arrival(m), m.getDeviceUid(), m.getNewName(),
                                                   m.getOldName(), m.getDovUid());
    return 1;
}
