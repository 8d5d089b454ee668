/*
 * Drives DeviceDiscovery with the reports that cables and units cause, and checks what it sends,
 * what it records and what it leaves switched. Most tests build a topology with the fixture,
 * discard the traffic of the setup with takeSent, make one report and then compare messages,
 * database and matrix. Ports from 1 up are the DOV side, with user stations and units above; ports
 * from 129 up are the CIP side, with CIPs and units below. Matrix inputs are counted from 0, so
 * port 1 is switchOf(0).
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dezedu/ConfigureName.h"
#include "dezedu/DevicePing.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/UnitIdentity.h"
#include "sim/fixtures/core/DiscoveryFixture.h"

namespace discoverytest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two wire bytes make one character, high byte first, hence half the size as the length.
UnicodeString fromWire(const Bytes& wire) {
    return UnicodeString(wire.data(), wire.size() / 2);
}

// The buffer must have the full WIRE_SIZE before the call, however short the name is.
Bytes wireOf(const UnicodeString& name) {
    Bytes wire(UnicodeString::WIRE_SIZE);
    name.getBytes(wire.data());
    return wire;
}

// The 30 wire bytes: the given ones, then `fill` to the end.
Bytes padded(Bytes head, std::uint8_t fill = 0x20) {
    head.resize(UnicodeString::WIRE_SIZE, fill);
    return head;
}

// Fifteen space characters (0x0020).
Bytes spaces() {
    Bytes wire;
    for (int i = 0; i < 15; ++i) wire.insert(wire.end(), {0x00, 0x20});
    return wire;
}

// Only an empty name and one of thirty 0x20 bytes give way to the serial number. Fifteen proper
// spaces (0x0020) are kept, and so is a shorter run of 0x2020.
TEST(DefaultName, EmptyOrAllBlankNamesBecomeTheSerialNumber) {
    const UID serial(1, 2, 3, 0x12, 0x34, 0x56, UID::CIP, 7);
    // Each half byte of the serial becomes one character by adding '0': 0x12 gives '1' and '2'.
    // There is no step for hex letters, so in 0x1A the A gives '0' + 10, which is ':'.
    const Bytes digits = {0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6'};
    struct Case {
        const char* what;
        UID uid;
        Bytes reported;
        Bytes stored;
    };
    // The fill shows where a stored name came from: a serial number is followed by 0x20 bytes, a
    // reported name by zeros.
    const Case cases[] = {
        {"empty", serial, {}, padded(digits)},
        {"fifteen 0x2020", serial, Bytes(30, 0x20), padded(digits)},
        {"fifteen spaces", serial, spaces(), spaces()},
        {"three 0x2020", serial, Bytes(6, 0x20), padded(Bytes(6, 0x20), 0)},
        {"a name", serial, {0, 'P', 0, 'C'}, padded({0, 'P', 0, 'C'}, 0)},
        {"serial 1A",
         UID(1, 2, 3, 0x1A, 0x00, 0x09, UID::CIP, 7),
         {},
         padded({0, '1', 0, ':', 0, '0', 0, '0', 0, '0', 0, '9'})},
    };
    for (const Case& c : cases) {
        UnicodeString name = fromWire(c.reported);
        // Changes the name in place, so the same object is compared afterwards.
        DeviceDiscovery::applyDefaultName(c.uid, name);
        EXPECT_EQ(c.stored, wireOf(name)) << c.what;
    }
}

// Follows a CIP from cable to name: the ping, then the identity report that makes the Link and
// asks for the name, then the name report that announces it.
TEST_F(DiscoveryFixture, ACipCabledIsPingedRecordedNamedAndAnnouncedAbove) {
    const UID cip(1, 2, 3, 0x12, 0x34, 0x56, UID::CIP, 7);
    addDov(1, dov1);
    addKel(2, kelUp, 4);
    addKel(130, kelA, 1);

    discovery().deviceConnected(3);
    EXPECT_TRUE(takeSent().empty());  // on the DOV side the device pings first
    discovery().deviceConnected(129);
    only<DevicePingKel>(129);

    discovery().cipReported(129, 0x81, cip);
    const Link* link = db().getLink(129);
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(0x81, link->getRemotePort());
    // The placeholder stands until the name report arrives; nothing has been announced under it.
    EXPECT_EQ(UnicodeString(std::string("Unnamed Device")), link->getDevice()->getName());
    EXPECT_EQ(1, db().isConnectedCip(cip));
    EXPECT_EQ(ALIOutportTxRx::CIP_VISITS, masterVisits(129));
    const ConfigureKel request = only<ConfigureKel>(129);
    EXPECT_EQ(cip, request.getDestination());
    EXPECT_EQ(Configure::NAME, request.getPurpose());

    // An empty report still completes the naming: the serial 12 34 56 becomes the name, and that
    // name goes out in the events.
    discovery().cipNameReported(129, UnicodeString());
    EXPECT_EQ(padded({0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6'}),
              wireOf(link->getDevice()->getName()));
    // Announced to the unit above and the user station, not to the unit below.
    const auto events = of<EventDeviceKel>(takeSent());
    // The unit above on port 2 is told before the station on port 1, so the order is by kind of
    // receiver, not by port number.
    ASSERT_EQ(2u, events.size());
    expectCipEvent(events[0], 2, kelUp, cip, EventDevice::CIP_ON);
    expectCipEvent(events[1], 1, dov1, cip, EventDevice::CIP_ON);
    EXPECT_EQ(link->getDevice()->getName(), events[0].second.getDeviceName());
    EXPECT_EQ(1, discovery().getNameReportCount());

    discovery().cipNameReported(129, sim::unicodeText("pc"));
    EXPECT_EQ(sim::unicodeText("pc"), link->getDevice()->getName());
    EXPECT_EQ(2, discovery().getNameReportCount());  // every report counts
}

// The name of a user station is stored like the others but leaves the count alone, so three name
// reports give a count of 2.
TEST_F(DiscoveryFixture, DuringTheInitialScanNamesAreCountedButNotAnnounced) {
    addDov(1, dov1);
    discovery().setInitialScan(1);
    discovery().cipReported(129, 1, cip1);
    discovery().kelReported(130, 1, kelA);
    // Drops what the two device reports sent, so the next check sees only what the name reports
    // cause.
    takeSent();
    discovery().cipNameReported(129, sim::unicodeText("pc"));
    discovery().kelNameReported(130, sim::unicodeText("kel"));
    discovery().dovNameReported(1, sim::unicodeText("dov"));  // not counted
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(2, discovery().getNameReportCount());
    EXPECT_EQ(sim::unicodeText("dov"), db().getLink(1)->getDevice()->getName());
    // Leaving the scan keeps the count for whoever reads it afterwards; entering a scan again is
    // what sets it to 0.
    discovery().setInitialScan(0);
    EXPECT_EQ(2, discovery().getNameReportCount());
    discovery().setInitialScan(1);
    EXPECT_EQ(0, discovery().getNameReportCount());
}

TEST_F(DiscoveryFixture, ReportsThatCannotBeRecordedLeaveNothingBehind) {
    // The refusals are checked by their log text, so the switches for it must be on before the
    // output is captured.
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    Debug::instance().addSwitch(Debug::DISCOVERY);
    addCip(129, cip1);
    addDov(1, dov1);
    testing::internal::CaptureStdout();
    discovery().kelReported(130, 0x83, self);           // a cable from the unit to itself
    discovery().cipReported(129, 1, cip2);              // the port already has its device
    discovery().dovReported(1, 1, dov2);                // likewise
    discovery().cipNameReported(131, UnicodeString());  // nothing on the port
    const std::string out = testing::internal::GetCapturedStdout();
    // Port 130 is 0x82, so both ends of the cable are named in hex.
    EXPECT_NE(std::string::npos,
              out.find("DeviceDiscovery::kelReported() -> Error Kel plugged into itself Port "
                       "0x82 into Port 0x83 Please Disconnect !!"));
    // Comes from the second CIP on port 129, which keeps its first device.
    EXPECT_NE(std::string::npos, out.find("failed to add cip to connectedCipList"));
    EXPECT_NE(std::string::npos, out.find("DeviceDiscovery::cipNameReported() - no link object"));
    EXPECT_EQ(nullptr, db().getLink(130));
    EXPECT_EQ(0, db().isConnectedCip(cip2));
    EXPECT_EQ(cip1, db().getLink(129)->getDeviceUid());
    EXPECT_EQ(dov1, db().getLink(1)->getDeviceUid());
    EXPECT_EQ(0, db().isConnectedDov(dov2));
    // A name for a port without a Link is not counted either.
    EXPECT_EQ(0, discovery().getNameReportCount());
}

// The first cable asks the unit for its name; the second finds the unit known, so it sends nothing
// and only adds a connection.
TEST_F(DiscoveryFixture, ASecondCableToAUnitSharesItsDeviceAndCountsAsNamed) {
    discovery().kelReported(130, 1, kelA);
    only<ConfigureKel>(130);
    discovery().kelReported(131, 2, kelA);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(2, db().countKelConnections(kelA));
    // Compares pointers, not names: both Links hold the same Device, so a name set through one is
    // seen through the other.
    EXPECT_EQ(db().getLink(130)->getDevice(), db().getLink(131)->getDevice());
    EXPECT_EQ(ALIOutportTxRx::ALWAYS_VISIT, masterVisits(131));
}

// The CIP cabled here is announced first, then the one reported by the unit below. During the
// initial scan the same kind of report sends nothing.
TEST_F(DiscoveryFixture, ANewUnitAboveIsToldEveryCipThisUnitReaches) {
    addCip(129, cip1);
    addKel(130, kelA, 1, {cip2});
    discovery().kelReported(3, 5, kelUp);
    const auto events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(2u, events.size());
    expectCipEvent(events[0], 3, kelUp, cip1, EventDevice::CIP_ON);
    expectCipEvent(events[1], 3, kelUp, cip2, EventDevice::CIP_ON);

    discovery().setInitialScan(1);
    discovery().kelReported(4, 5, kelB);
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(DiscoveryFixture, ACipUnpluggedTakesItsRoutesDownAndIsAnnouncedGone) {
    // Input 1 has no device; 2 carries a user station, 3 a unit with two behind it.
    addDov(2, dov1);
    addKel(3, kelUp, 1);
    addCip(129, cip1);
    // Three inputs share output 129 with no, one and two users, so a teardown that stopped at the
    // input without a device would leave the other two switched.
    route(1, 129, cip1, {});
    route(2, 129, cip1, {dov1});
    route(3, 129, cip1, {dov2, dov3});
    takeSent();

    discovery().deviceDisconnected(129);

    const std::vector<Sent> sent = takeSent();
    const auto removes = of<RouteRemoveKel>(sent);
    ASSERT_EQ(2u, removes.size());  // the input without a device is skipped, not the rest
    EXPECT_EQ(2, removes[0].first);
    EXPECT_EQ(dov1, removes[0].second.getDestination());
    EXPECT_EQ(cip1, removes[0].second.getCipUid());
    EXPECT_EQ(3, removes[1].first);
    // The unit above gets one remove addressed to itself, not one for each of the two stations
    // behind it.
    EXPECT_EQ(kelUp, removes[1].second.getDestination());
    const auto events = of<EventDeviceKel>(sent);
    // Removes go out in input order, but the events reach the unit above on 3 before the station
    // on 2.
    ASSERT_EQ(2u, events.size());
    expectCipEvent(events[0], 3, kelUp, cip1, EventDevice::CIP_OFF);
    expectCipEvent(events[1], 2, dov1, cip1, EventDevice::CIP_OFF);
    for (int in = 0; in < 3; ++in) EXPECT_FALSE(matrix().switchOf(in).has_value()) << in;
    EXPECT_EQ(nullptr, db().getLink(129));
    EXPECT_EQ(0, db().isConnectedCip(cip1));
    EXPECT_EQ(0, db().outPortSwitched(129));
    // Lowered once for each user that came in through the input.
    EXPECT_EQ(0, db().getLink(3)->getCount());
    EXPECT_EQ(Link::UNUSED, db().getLink(3)->getState());
    EXPECT_EQ(0, db().getLink(2)->getCount());
    // A station behind a unit is known here only through its route, so it is forgotten along with
    // it.
    EXPECT_EQ(nullptr, db().getLinkOfDov(dov2));
    EXPECT_EQ(0u, masterVisits(129));
}

// In BIOS mode a lost cable is only announced: Link, connection record and matrix switch stay,
// ready for the CIP to answer again on the same port.
TEST_F(DiscoveryFixture, ABiosCipOutlivesItsCableUntilItAnswersAgain) {
    addDov(1, dov1);
    addCip(129, cip1);
    route(1, 129, cip1, {dov1});
    db().getLink(129)->setBios();
    takeSent();

    discovery().deviceDisconnected(129);
    auto events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip1, EventDevice::CIP_OFF);
    ASSERT_NE(nullptr, db().getLink(129));
    EXPECT_EQ(1, db().isConnectedCip(cip1));
    EXPECT_TRUE(matrix().switchOf(0).has_value());

    // Back on its own port: announced again, nothing rebuilt, no name asked.
    const Link* kept = db().getLink(129);
    discovery().cipReported(129, 1, cip1);
    const std::vector<Sent> back = takeSent();
    // The single message is the CIP_ON event, which also proves that no name was requested.
    ASSERT_EQ(1u, back.size());
    expectCipEvent(of<EventDeviceKel>(back)[0], 1, dov1, cip1, EventDevice::CIP_ON);
    EXPECT_EQ(kept, db().getLink(129));

    // Gone again and found on another port: the old place is cleared first.
    discovery().deviceDisconnected(129);
    takeSent();
    discovery().cipReported(130, 1, cip1);
    const std::vector<Sent> moved = takeSent();
    const auto removes = of<RouteRemoveKel>(moved);
    ASSERT_EQ(1u, removes.size());
    EXPECT_EQ(1, removes[0].first);
    events = of<EventDeviceKel>(moved);
    // Clearing the old place announces the CIP gone once more. No CIP_ON follows yet, because the
    // new Link has only just asked for the name.
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip1, EventDevice::CIP_OFF);
    EXPECT_EQ(1u, of<ConfigureKel>(moved).size());
    EXPECT_EQ(nullptr, db().getLink(129));
    EXPECT_EQ(130, db().getPortOfDevice(cip1));
    EXPECT_FALSE(matrix().switchOf(0).has_value());
    EXPECT_EQ(0, db().getLink(1)->getCount());
}

// The BIOS mark sits on the Link of the unit, not of the CIP, so clearing the old route must take
// its users off that Link and leave the Link itself.
TEST_F(DiscoveryFixture, TidyingABiosRouteThroughAUnitStillCabledKeepsTheUnitsLink) {
    // Two user stations reach the CIP in BIOS mode through the unit above on
    // 3 and the unit below on 130; then the CIP is cabled here on 131.
    addKel(3, kelUp, 1);
    addKel(130, kelA, 1);
    route(3, 130, cip1, {dov1, dov2});
    db().getLink(130)->setBios();
    Link* unit = db().getLink(130);
    takeSent();

    discovery().cipReported(131, 1, cip1);

    const auto removes = of<RouteRemoveKel>(takeSent());
    // One remove goes up through input 3 and one down through output 130, though two stations used
    // the route.
    ASSERT_EQ(2u, removes.size());
    EXPECT_EQ(3, removes[0].first);
    EXPECT_EQ(kelUp, removes[0].second.getDestination());
    EXPECT_EQ(130, removes[1].first);
    EXPECT_EQ(kelA, removes[1].second.getDestination());
    EXPECT_EQ(cip1, removes[1].second.getCipUid());
    EXPECT_FALSE(matrix().switchOf(2).has_value());
    // The unit below keeps its Link and its records; the route's users are gone.
    EXPECT_EQ(unit, db().getLink(130));
    EXPECT_EQ(1, db().isConnectedKel(kelA));
    ASSERT_EQ(1u, db().getDownstreamKelLinks().size());
    EXPECT_EQ(130, db().getDownstreamKelLinks()[0]->getPort());
    // Both stations are taken off, 2 down to 0, which also returns the state to UNUSED.
    EXPECT_EQ(0, unit->getCount());
    EXPECT_EQ(Link::UNUSED, unit->getState());
    EXPECT_EQ(0, db().getLink(3)->getCount());
    EXPECT_EQ(131, db().getPortOfDevice(cip1));
}

TEST_F(DiscoveryFixture, ADovUnpluggedTellsTheUnitBelowAndTheManagementSoftware) {
    addDov(1, dov1);
    addKel(130, kelA, 1, {cip2});
    route(1, 130, cip2, {dov1});
    // Named so that the event can be checked: it must carry this name although the Link is gone by
    // the end.
    db().getLink(1)->getDevice()->setName(sim::unicodeText("desk"));
    takeSent();

    discovery().deviceDisconnected(1);

    const std::vector<Sent> sent = takeSent();
    const auto removes = of<RouteRemoveKel>(sent);
    ASSERT_EQ(1u, removes.size());
    EXPECT_EQ(130, removes[0].first);
    EXPECT_EQ(kelA, removes[0].second.getDestination());
    EXPECT_EQ(dov1, removes[0].second.getDovUid());
    EXPECT_EQ(cip2, removes[0].second.getCipUid());
    const auto events = of<EventDeviceKel>(sent);
    // A lost user station is reported to the management software alone; no station or unit gets an
    // event.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(120, events[0].first);
    EXPECT_EQ(UID(UID::MSA), events[0].second.getDestination());
    EXPECT_EQ(EventDevice::DOV_OFF, events[0].second.getEventType());
    EXPECT_EQ(dov1, events[0].second.getDeviceUid());
    EXPECT_EQ(sim::unicodeText("desk"), events[0].second.getDeviceName());
    EXPECT_FALSE(matrix().switchOf(0).has_value());
    EXPECT_EQ(0, db().getLink(130)->getCount());
    EXPECT_EQ(nullptr, db().getLink(1));
    EXPECT_EQ(0, db().isConnectedDov(dov1));
}

// The unit above carried two stations' routes in through input 1 and on to
// the unit below on 130, one of them with the pod; its cable goes. The unit
// below recorded each station by its own UID, so it is told of each one,
// never of the unit above; here the pod is nobody's.
TEST_F(DiscoveryFixture, AUnitAboveLostTellsTheUnitBelowOfEveryStationItCarried) {
    addKel(1, kelUp, 0x81);
    addDov(2, dov3);
    addKel(130, kelA, 1, {cip2});
    // Output 130 now has three users, two through input 1 and one through input 2, so losing input
    // 1 must leave exactly one.
    route(1, 130, cip2, {dov1, dov2});
    route(2, 130, cip2, {dov3});
    handler().recordPodUser(130, 1, dov2, cip2);
    takeSent();

    discovery().deviceDisconnected(1);

    const auto removes = of<RouteRemoveKel>(takeSent());
    ASSERT_EQ(2u, removes.size());
    std::vector<UID> named;
    for (const auto& [port, remove] : removes) {
        EXPECT_EQ(130, port);
        EXPECT_EQ(kelA, remove.getDestination());
        EXPECT_EQ(cip2, remove.getCipUid());
        named.push_back(remove.getDovUid());
    }
    // Compares the order too: the stations are named in the order in which the route was given
    // them.
    EXPECT_EQ((std::vector<UID>{dov1, dov2}), named);
    EXPECT_FALSE(matrix().switchOf(0).has_value());
    EXPECT_EQ(1, db().getLink(130)->getCount()) << "the other input's station keeps its route";
    EXPECT_EQ(1, db().isDovUsingLink(dov3, 130));
    EXPECT_EQ(0, handler().getPodPort(130)) << "a station gone holds no pod";
    EXPECT_EQ(UID(), handler().getPodOwner(130, cip2));
}

// A CIP behind a unit belongs to the unit, not to the cable it was reported over: reported through
// 130, it outlives that cable while 131 still reaches the same unit.
TEST_F(DiscoveryFixture, AUnitsCipsAreWithdrawnWhenItsLastCableGoes) {
    addDov(1, dov1);
    discovery().kelReported(130, 1, kelA);
    discovery().kelReported(131, 2, kelA);
    ASSERT_EQ(1, db().remoteCipConnected(130, cip2, sim::unicodeText("c")));
    takeSent();

    discovery().deviceDisconnected(130);
    EXPECT_TRUE(of<EventDeviceKel>(takeSent()).empty());
    EXPECT_EQ(nullptr, db().getLink(130));
    EXPECT_EQ(1, db().isRemoteCip(cip2));

    discovery().deviceDisconnected(131);
    const auto events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip2, EventDevice::CIP_OFF);
    EXPECT_EQ(0, db().isRemoteCip(cip2));
    EXPECT_EQ(0, db().isConnectedKel(kelA));
}

// The CIP is already known behind the unit on 130, yet a report from a second unit is announced
// again.
TEST_F(DiscoveryFixture, RemoteCipsAreAnnouncedComingAndGoing) {
    addDov(1, dov1);
    addKel(130, kelA, 1, {cip2});
    addKel(131, kelB, 1);
    takeSent();

    discovery().remoteCipConnected(131, cip2, sim::unicodeText("c"));
    auto events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip2, EventDevice::CIP_ON);

    // Gone from one unit, still behind the other: announced gone all the same.
    discovery().remoteCipDisconnected(130, cip2, sim::unicodeText("c"));
    events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip2, EventDevice::CIP_OFF);
    EXPECT_EQ(1, db().isRemoteCip(cip2));
}

// The unplugged BIOS CIP still holds port 129 and its switch, so a report from the unit below must
// clear these before the CIP is recorded as remote.
TEST_F(DiscoveryFixture, ABiosCipReportedByAUnitBelowLeavesItsOldPlace) {
    addDov(1, dov1);
    addCip(129, cip1);
    addKel(130, kelA, 1);
    route(1, 129, cip1, {dov1});
    db().getLink(129)->setBios();
    discovery().deviceDisconnected(129);
    takeSent();

    discovery().remoteCipConnected(130, cip1, sim::unicodeText("c"));
    const std::vector<Sent> sent = takeSent();
    ASSERT_EQ(1u, of<RouteRemoveKel>(sent).size());
    const auto events = of<EventDeviceKel>(sent);
    // The order matters to the station: the last event it receives has to be CIP_ON, or the CIP
    // would appear to be gone. The name comes with the report, so this event need not wait.
    ASSERT_EQ(2u, events.size());
    expectCipEvent(events[0], 1, dov1, cip1, EventDevice::CIP_OFF);
    expectCipEvent(events[1], 1, dov1, cip1, EventDevice::CIP_ON);
    EXPECT_EQ(nullptr, db().getLink(129));
    EXPECT_EQ(0, db().isConnectedCip(cip1));
    EXPECT_EQ(1, db().isRemoteCip(cip1));
    EXPECT_FALSE(matrix().switchOf(0).has_value());
}

TEST_F(DiscoveryFixture, RenamesGoToEveryOtherUserStationOnly) {
    addDov(1, dov1);
    addDov(2, dov2);
    addDov(3, dov3);
    addKel(4, kelUp, 1);
    addCip(129, cip1);
    addKel(130, kelA, 1, {cip2});
    const UnicodeString fresh = sim::unicodeText("new");
    const UnicodeString old = sim::unicodeText("unit");

    // The first argument is the port the rename came from. The station there is left out, and so
    // are both units, which leaves ports 1 and 2.
    discovery().cipNameChanged(3, cip1, fresh, old, dov3);
    auto renames = of<EventNameKel>(takeSent());
    ASSERT_EQ(2u, renames.size());
    EXPECT_EQ(1, renames[0].first);
    EXPECT_EQ(dov1, renames[0].second.getDestination());
    EXPECT_EQ(2, renames[1].first);
    EXPECT_EQ(fresh, renames[1].second.getNewName());
    EXPECT_EQ(old, renames[1].second.getOldName());
    EXPECT_EQ(dov3, renames[1].second.getDovUid());
    EXPECT_EQ(fresh, db().getLink(129)->getDevice()->getName());

    discovery().cipNameChanged(3, cip1, fresh, old, dov3);  // no change
    EXPECT_TRUE(takeSent().empty());

    // Old and new name are equal here and the rename is still passed on, so the check for no
    // change covers only CIPs cabled to this unit.
    discovery().cipNameChanged(1, cip2, sim::unicodeText("c"), sim::unicodeText("c"), dov1);
    EXPECT_EQ(2u, of<EventNameKel>(takeSent()).size());  // a remote CIP's rename always passes

    discovery().cipNameChanged(1, cip1, sim::unicodeText("x"), fresh, dov1);
    discovery().cipNameChanged(1, uid(UID::CIP, 77), sim::unicodeText("x"), fresh,
                               dov1);  // unknown
    // Both messages come from the first call, to the stations on 2 and 3; the rename of a CIP that
    // is not known adds none.
    EXPECT_EQ(2u, takeSent().size());
}

}  // namespace
}  // namespace discoverytest

namespace discoverytest {

// A request passed on to a unit below and waiting for its answer ends when
// that unit's cable goes (the requester is refused, path not available), and
// when the unit that asked goes; either way the next request is served.
TEST_F(DiscoveryFixture, APendingRequestEndsWhenTheUnitItWaitsOnOrCameFromGoes) {
    addKel(2, kelUp, 4);
    addKel(130, kelA, 1, {cip2});
    handler().routeRequest(2, cip2, dov1, RouteHandler::SHARED, RouteHandler::SHARED);
    // The request went down through 130, and the lock on that port marks it as waiting for the
    // answer.
    ASSERT_EQ(130, handler().getLockedPort());
    takeSent();

    discovery().deviceDisconnected(130);
    const auto refusals = of<RouteRefuseKel>(takeSent());
    ASSERT_EQ(1u, refusals.size());
    // The refusal goes back to port 2, where the request came in, so the requester is not left
    // waiting for a unit that is gone.
    EXPECT_EQ(2, refusals[0].first);
    EXPECT_EQ(static_cast<std::uint32_t>(RouteHandler::PATH_NOT_AVAILABLE),
              refusals[0].second.getReason());
    EXPECT_EQ(0, handler().isProcessingRouteRequest());

    // Another unit that reaches the same CIP lets the identical request be made again, which would
    // not be taken up if the first were still pending.
    addKel(131, kelB, 1, {cip2});
    handler().routeRequest(2, cip2, dov1, RouteHandler::SHARED, RouteHandler::SHARED);
    ASSERT_EQ(1, handler().isProcessingRouteRequest());
    // This time the asking side goes, so the request is dropped although the unit below could
    // still answer.
    discovery().deviceDisconnected(2);
    EXPECT_EQ(0, handler().isProcessingRouteRequest());
}

}  // namespace discoverytest
