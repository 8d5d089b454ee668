/*
 * Builds the surroundings for tests of one unit's route handling and drives the peers that talk to
 * it. SetUp fills the live database and installs the handlers, start() then brings the
 * communications up, and TearDown undoes this beginning with the communications. Station works
 * actively, sending or polling for every frame it gets, while CipSideReader only walks through
 * what its peer has already recorded. connect() runs a whole request over a Station, and
 * awaitSwitch() watches the matrix for the result.
 */
#include "RouteUnit.h"

#include <thread>

#include "comms/BDTPTransport.h"
#include "comms/DezeduFactoryFilter.h"
#include "core/CoreLock.h"
#include "core/DynamicDB.h"
#include "core/RouteHandler.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RouteRequest.h"
#include "kel/PFKel.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace keltest {

namespace {

namespace peer = sim::peer;

// Only serial and type vary, so dovA and cipA, both with serial 1, are told apart by type alone.
UID uid(std::uint32_t type, std::uint8_t serial) {
    return UID(0x01, 0x02, 0x03, 0, 0, serial, type, 0x07);
}

Link* newLink(int port, const UID& id) {
    return new Link(port, 1, new Device(id, sim::unicodeText("device")));
}

// A packet of three bytes or fewer has no type byte and counts as type 0.
std::uint8_t typeOf(const Bytes& packet) {
    return packet.size() > 3 ? packet[3] : 0;
}

}  // namespace

const UID RouteUnit::self = uid(UID::KEL, 0x40);
const UID RouteUnit::dovA = uid(UID::DOV, 1);
const UID RouteUnit::dovB = uid(UID::DOV, 2);
const UID RouteUnit::cipA = uid(UID::CIP, 1);
const UID RouteUnit::cipR = uid(UID::CIP, 2);
const UID RouteUnit::kelDown = uid(UID::KEL, 3);

// Works on its own copy and overwrites in place behind the header and the first UID, so the packet
// must already be long enough to hold both UIDs.
Bytes from(Bytes bytes, const UID& source) {
    source.getBytes(bytes.data() + Packet::HEADER_SIZE + UID::WIRE_SIZE);
    return bytes;
}

std::vector<std::uint32_t> hops(const Route& route) {
    std::vector<std::uint32_t> all;
    for (int i = 0; i < 8; ++i) all.push_back(route.getHop(i));
    return all;
}

bool Station::send(const Bytes& packet) {
    const std::optional<peer::Frame> answer =
        peer::decode(dov_.sendData(next(), packet, ANSWER).value_or(Bytes{}));
    return answer && answer->ackCode() == 0x01;
}

std::optional<Bytes> Station::await(std::uint8_t type, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Packets set aside by an earlier await come first, so one that arrived out of turn is found
    // without another poll.
    std::optional<Bytes> found = take(type);
    while (!found && std::chrono::steady_clock::now() < deadline) {
        const std::optional<peer::Frame> answer =
            peer::decode(dov_.poll(next(), ANSWER).value_or(Bytes{}));
        if (answer && answer->type() == peer::DATA) {
            kept_.push_back(answer->body);
            found = take(type);
        } else {
            // Pauses only when the poll brought no data; after a data frame the next poll follows
            // at once, which drains a queue quickly.
            std::this_thread::sleep_for(POLL_PERIOD);
        }
    }
    return found;
}

std::uint8_t Station::next() {
    // send() and await() draw on this one counter, so data frames and polls share a single run of
    // sequence numbers.
    BDTPTransport::incrementSequence(sequence_);
    return sequence_;
}

std::optional<Bytes> Station::take(std::uint8_t type) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (typeOf(*it) != type) continue;
        // Copied before the erase, which invalidates the iterator. The oldest match goes first and
        // later ones of the type stay kept.
        Bytes packet = *it;
        kept_.erase(it);
        return packet;
    }
    return std::nullopt;
}

std::optional<Bytes> CipSideReader::await(std::uint8_t type, std::chrono::milliseconds timeout) {
    const std::optional<peer::Frame> frame = next(
        [type](const peer::Frame& f) { return f.type() == peer::DATA && typeOf(f.body) == type; },
        timeout);
    return frame ? std::optional<Bytes>(frame->body) : std::nullopt;
}

bool CipSideReader::awaitAcknowledge() {
    return next([](const peer::Frame& f) { return f.type() == peer::ACK; }, ANSWER).has_value();
}

// Frames that are not wanted are passed over for good, since read_ moves on either way. With an
// ACK followed by a data frame, awaiting the data first means a later awaitAcknowledge() no longer
// sees that ACK.
std::optional<peer::Frame> CipSideReader::next(const std::function<bool(const peer::Frame&)>& wanted,
                                               std::chrono::milliseconds timeout) {
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One deadline covers all frames, so unwanted traffic cannot prolong the wait. The cast
        // drops fractions, so less than a millisecond left counts as none.
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || !peer_.waitForReceived(read_ + 1, left)) return std::nullopt;
        const std::optional<peer::Frame> frame = peer::decode(peer_.received()[read_++]);
        if (frame && wanted(*frame)) return frame;
    }
}

void RouteUnit::SetUp() {
    DynamicDB& db = DynamicDB::instance();
    {
        // A failed assertion returns from SetUp at once; the holder's scope still ends then, as it
        // does before the handlers are installed.
        const CoreLockHolder core;
        db.setPortMap(PortMap(2, 2));
        ASSERT_EQ(1, db.addConnectedDov(1, newLink(1, dovA)));
        ASSERT_EQ(1, db.addConnectedDov(2, newLink(2, dovB)));
        ASSERT_EQ(1, db.addConnectedCip(129, newLink(129, cipA)));
        ASSERT_EQ(1, db.addConnectedKel(130, newLink(130, kelDown)));
        // cipR has no cable here: it is recorded as reached through port 130, whose unit was added
        // just before.
        ASSERT_EQ(1, db.remoteCipConnected(130, cipR, sim::unicodeText("r")));
    }
    // The installed pointers refer to members of this fixture, so TearDown must take them out
    // before the fixture is destroyed.
    RouteMessageHandling::install(&handling_);
    PortQueries::install(&queries_);
    DezeduFactoryFilter::instance().setFactory(&PFKel::instance());
    board_.stretchLinkTimeouts(10);  // the peers' answers come in time under load
}

void RouteUnit::TearDown() {
    // Comes first so that the communications are down before the factory and handlers they may use
    // are taken away.
    controller_.shutdownComms();
    DezeduFactoryFilter::instance().setFactory(nullptr);
    PortQueries::install(nullptr);
    RouteMessageHandling::install(nullptr);
}

// SetUp does not call this, so a test does before it expects answers. A failed assertion leaves
// only this function, not the test.
void RouteUnit::start() {
    ASSERT_EQ(1, controller_.startupComms());
    ASSERT_EQ(1, controller_.setOutportDeviceConnectedType(129, UID::CIP));
    ASSERT_EQ(1, controller_.setOutportDeviceConnectedType(130, UID::KEL));
}

bool RouteUnit::requestPending() {
    const CoreLockHolder core;
    return RouteHandler::instance().isProcessingRouteRequest() != 0;
}

// With settings 0 the cipIndex is ignored.
bool RouteUnit::awaitSwitch(int dovIndex, int cipIndex, int settings) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    for (;;) {
        const std::optional<sim::MatrixSwitch> now = board_.matrix().switchOf(dovIndex);
        const bool reached = settings == 0 ? !now.has_value()
                                           : now && now->cipIndex == cipIndex &&
                                                 now->settings == settings;
        if (reached) return true;
        // Checked after the matrix was read, so even a late wake-up gets one last look.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(POLL_PERIOD);
    }
}

// A returned route means the unit acknowledged the RouteAdd, which repeats the route from its
// RouteInfo; whether the matrix has switched is for awaitSwitch() to tell. A missing
// acknowledgement or RouteInfo ends the exchange with nothing.
std::optional<Route> RouteUnit::connect(Station& station, const UID& dov, const UID& cip,
                                        int keymse, int video) {
    const auto ukeymse = static_cast<std::uint32_t>(keymse);
    const auto uvideo = static_cast<std::uint32_t>(video);
    if (!station.send(wire(RouteRequestKel(cip, dov, ukeymse, uvideo)))) return std::nullopt;
    const std::optional<Bytes> info = station.await(RouteInfo::TYPE);
    if (!info) return std::nullopt;
    const Route route = read<RouteInfoKel>(*info).getRoute();
    if (!station.send(wire(RouteAddKel(cip, dov, route, ukeymse, uvideo)))) return std::nullopt;
    return route;
}

}  // namespace keltest
