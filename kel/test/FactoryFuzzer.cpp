// libFuzzer entry for the one door of every received byte: the first input
// byte picks the arrival port (the unit's ports and numbers around them), the
// rest are the received bytes, handed to the packet factory of a small unit.
// Properties besides the sanitizers' (no read past the bytes, no crash):
// - what the factory refuses (a port or size outside the unit's, a plain code
//   it does not build) sends nothing;
// - a message that is not processed here is only forwarded: every packet sent
//   is the received bytes unchanged;
// - a forwarded copy goes back to the arrival port only when the destination
//   device is cabled there.
#include <cstdlib>
#include <vector>

#include "core/DynamicDB.h"
#include "dezedu/MessageCatalogue.h"
#include "kel/PFKel.h"
#include "sim/fixtures/dezedu/RecordingQueue.h"
#include "sim/fixtures/dezedu/ScopedIdentity.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/dezedu/TestUid.h"

namespace {

constexpr int PORTS[] = {0, 1, 2, 3, 4, 5, 119, 120, 121, 122, 128, 129, 130, 131, 132, 133};
constexpr std::uint32_t FIRST_ROUTE_TYPE = 0x50;
constexpr std::uint32_t LAST_ROUTE_TYPE = 0x59;
constexpr std::uint32_t TONE_SEQUENCE = 0x43;

constexpr auto uid = &sim::testUid;

const UID self = uid(UID::KEL, 0x40);

// Four DOV-side and four CIP-side ports: a user station on 1 switched to a
// pod on 129, a unit upstream on 3 and one downstream on 130 that reaches a
// further pod.
struct Unit {
    Unit() {
        DynamicDB& db = DynamicDB::instance();
        db.setPortMap(PortMap(4, 4));
        db.addConnectedDov(1, link(1, uid(UID::DOV, 1)));
        db.addConnectedKel(3, link(3, uid(UID::KEL, 1)));
        db.addConnectedCip(129, link(129, uid(UID::CIP, 1)));
        db.addConnectedKel(130, link(130, uid(UID::KEL, 2)));
        db.remoteCipConnected(130, uid(UID::CIP, 2), sim::unicodeText("far"));
        db.addSwitchedRoute(1, 129);
    }
    static Link* link(int port, const UID& id) {
        return new Link(port, 1, new Device(id, sim::unicodeText("d")));
    }

    sim::RecordingQueue queue;
    sim::ScopedIdentity identity{self};
};

bool sizeFits(int size) {
    return size >= Packet::HEADER_SIZE && size <= Packet::MAX_NET_SIZE;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Unit unit;
    if (size < 1) return 0;
    const int port = PORTS[data[0] % std::size(PORTS)];
    // An exact copy on the heap, so a read past the end is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const int length = static_cast<int>(bytes.size());
    unit.queue.sent.clear();
    PFKel::instance().createPacket(length, port, bytes.data());
    const std::vector<sim::RecordingQueue::Sent>& sent = unit.queue.sent;

    const bool refused =
        !sizeFits(length) || !DynamicDB::instance().getPortMap().port(port).valid() ||
        (!MessageCatalogue::kind(bytes[3]).addressed && bytes[3] != TONE_SEQUENCE &&
         MessageCatalogue::kind(bytes[3]).handling != Handling::BUILT);
    if (refused && !sent.empty()) std::abort();
    if (sent.empty() || mayBeProcessed(bytes)) return 0;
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
