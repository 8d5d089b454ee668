// libFuzzer entry for the road of every received byte, from where the
// communications thread hands a packet over (the commissioning filter) through
// the packet factory to the handling that start-up installs (route, presence,
// control and database), on a small unit. The first input byte picks the port
// kind (DOV-side link, CIP-side link, UDP, TCP, or any number) in its low bits,
// whether the unit is being commissioned in its top bit, and in the bit below
// whether the bytes are made to stay here (the unit's own UID as destination,
// bytes 4 to 11, and a length byte that agrees with the size), so that the
// handling of each type code is reached without first guessing both; the second
// picks the port of that kind (one past the unit's last on each link side);
// the rest are the received bytes.
// Properties besides the sanitizers' (no read past the bytes, no crash):
// - what the filter or the factory refuses (a port or size outside the
//   unit's, a plain code it does not build, a type barred while commissioning)
//   sends nothing;
// - a message that is not processed here is only forwarded: every packet sent
//   is the received bytes unchanged;
// - a forwarded copy goes back to the arrival port only when the destination
//   device is cabled there;
// - a control, status or system request processed here is answered on its
//   arrival port only.
#include <chrono>
#include <cstdlib>
#include <vector>

#include "app/KelApp.h"
#include "comms/DezeduFactoryFilter.h"
#include "core/DynamicDB.h"
#include "dezedu/Control.h"
#include "dezedu/MessageCatalogue.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "diag/Debug.h"
#include "handling/ControlHandlingKel.h"
#include "handling/DatabaseHandlingKel.h"
#include "handling/PFKel.h"
#include "handling/PresenceHandlingKel.h"
#include "handling/RouteHandlingKel.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/store/FakeFlash.h"
#include "store/PersistDB.h"

namespace {

constexpr int DOV_PORTS = 4;
constexpr int CIP_PORTS = 4;
constexpr std::uint8_t KIND_BITS = 0x3F;
constexpr std::uint8_t STAY_HERE_BIT = 0x40;
constexpr std::uint8_t COMMISSIONING_BIT = 0x80;
constexpr std::uint32_t FIRST_ROUTE_TYPE = 0x50;
constexpr std::uint32_t LAST_ROUTE_TYPE = 0x59;
constexpr std::uint32_t TONE_SEQUENCE = 0x43;
// Long enough for a missing program to be reported, short enough that a
// hanging one cannot slow the run.
constexpr std::chrono::milliseconds CLEANUP_LIMIT(100);

constexpr auto uid = &sim::testUid;

const UID self = uid(UID::KEL, 0x40);

// The arrival port that the first two input bytes choose.
int arrivalPort(std::uint8_t choice, std::uint8_t number) {
    switch ((choice & KIND_BITS) % 5) {
        case 0:
            return Port::dovSide(number % (DOV_PORTS + 1)).number();
        case 1:
            return Port::cipSide(number % (CIP_PORTS + 1)).number();
        case 2:
            return Port::UDP_NUMBER;
        case 3:
            return Port::TCP_NUMBER;
        default:
            return number;
    }
}

// Four DOV-side and four CIP-side ports: a user station on 1 switched to a
// pod on 129, a unit upstream on 3 and one downstream on 130 that reaches a
// further pod. Every handling is installed as start-up installs it, over a
// store in memory and an empty board root (no device nodes, no programs).
struct Unit {
    Unit() {
        DynamicDB& db = DynamicDB::instance();
        db.setPortMap(PortMap(DOV_PORTS, CIP_PORTS));
        db.addConnectedDov(1, link(1, uid(UID::DOV, 1)));
        db.addConnectedKel(3, link(3, uid(UID::KEL, 1)));
        db.addConnectedCip(129, link(129, uid(UID::CIP, 1)));
        db.addConnectedKel(130, link(130, uid(UID::KEL, 2)));
        db.remoteCipConnected(130, uid(UID::CIP, 2), sim::unicodeText("far"));
        db.addSwitchedRoute(1, 129);
        store.init();
        RouteMessageHandling::install(&route);
        PresenceMessageHandling::install(&presence);
        ControlMessageHandling::install(&control);
        DatabaseMessageHandling::install(&database);
        DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
    }
    static Link* link(int port, const UID& id) {
        return new Link(port, 1, new Device(id, sim::unicodeText("d")));
    }

    sim::TempBoardRoot root;
    sim::RecordingQueue queue;
    sim::ScopedIdentity identity{self};
    sim::FakeFlash flash;
    PersistDB store{flash};
    RouteHandlingKel route;
    PresenceHandlingKel presence;
    ControlHandlingKel control{store, CLEANUP_LIMIT};
    DatabaseHandlingKel database{store};
};

void stayHere(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < static_cast<std::size_t>(UidPacket::HEADER_SIZE)) return;
    bytes[2] = static_cast<std::uint8_t>(bytes.size() - 3);
    self.getBytes(bytes.data() + Packet::HEADER_SIZE);
}

void setCommissioning(bool on) {
    DezeduFactoryFilter& filter = DezeduFactoryFilter::instance();
    const int mode = on ? DezeduFactoryFilter::COMMISSIONING : DezeduFactoryFilter::NORMAL;
    if (filter.getOperatingMode() != mode) filter.setOperatingMode(mode);
}

// A configure message may switch traces on; each input starts without them.
void clearDebugSwitches() {
    for (int id = 0; id <= KelApp::MAX_STORED_SWITCH; ++id) {
        if (Debug::instance().isSet(id)) {
            Debug::instance().clearSwitches();
            return;
        }
    }
}

bool sizeFits(int size) {
    return size >= Packet::HEADER_SIZE && size <= Packet::MAX_NET_SIZE;
}

bool refused(const std::vector<std::uint8_t>& bytes, int port, bool commissioning) {
    const int length = static_cast<int>(bytes.size());
    if (!sizeFits(length) || !DynamicDB::instance().getPortMap().port(port).valid()) return true;
    const MessageKind& kind = MessageCatalogue::kind(bytes[3]);
    if (commissioning && !DezeduFactoryFilter::allowedWhileCommissioning(bytes[3])) return true;
    return !kind.addressed && bytes[3] != TONE_SEQUENCE && kind.handling != Handling::BUILT;
}

// Whether the factory may process the message here (and so answer it).
bool mayBeProcessed(const std::vector<std::uint8_t>& bytes) {
    const MessageKind& kind = MessageCatalogue::kind(bytes[3]);
    if (kind.handling != Handling::BUILT) return false;
    if (!kind.addressed) return true;
    if (bytes.size() < static_cast<std::size_t>(UidPacket::HEADER_SIZE)) return false;
    const UID destination(bytes.data() + Packet::HEADER_SIZE);
    const bool route = bytes[3] >= FIRST_ROUTE_TYPE && bytes[3] <= LAST_ROUTE_TYPE;
    switch (destination.getType()) {
        case UID::KEL:
            return destination == self;
        case UID::THIS_UNIT:
            return true;
        case UID::DOV:
        case UID::CIP:
            return route;
        default:
            return false;
    }
}

bool isControlRequest(std::uint8_t type) {
    switch (type) {
        case Control::TYPE:
        case StatusRequest::TYPE:
        case System::TYPE:
        case SystemLoginQuery::TYPE:
        case SystemDismissUser::TYPE:
        case SystemDismissServer::TYPE:
        case SystemDiscovery::TYPE:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Unit unit;
    if (size < 2) return 0;
    const int port = arrivalPort(data[0], data[1]);
    const bool commissioning = (data[0] & COMMISSIONING_BIT) != 0;
    // An exact copy on the heap, so a read past the end is caught.
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    if ((data[0] & STAY_HERE_BIT) != 0) stayHere(bytes);
    const int length = static_cast<int>(bytes.size());
    setCommissioning(commissioning);
    clearDebugSwitches();
    unit.queue.sent.clear();
    DezeduFactoryFilter::instance().createPacket(length, port, bytes.data());
    const std::vector<sim::RecordingQueue::Sent>& sent = unit.queue.sent;

    if (refused(bytes, port, commissioning)) {
        if (!sent.empty()) std::abort();
        return 0;
    }
    if (sent.empty()) return 0;
    if (mayBeProcessed(bytes)) {
        if (!isControlRequest(bytes[3])) return 0;
        for (const sim::RecordingQueue::Sent& reply : sent) {
            if (reply.port != port) std::abort();
        }
        return 0;
    }
    for (const sim::RecordingQueue::Sent& copy : sent) {
        if (copy.bytes != bytes) std::abort();
        if (copy.port == port) {
            if (length < UidPacket::HEADER_SIZE) std::abort();
            const UID destination(bytes.data() + Packet::HEADER_SIZE);
            if (DynamicDB::instance().getPortOfDevice(destination) != port) std::abort();
        }
    }
    return 0;
}
