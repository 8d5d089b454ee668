/*
 * Feeds presence messages to the handling and checks three things: the value process() returns,
 * the packets sent in answer, and what is left in the device database or the EEPROM file. Most
 * tests go through receive(), which calls process() directly, while the last one goes by
 * fromPort() and the packet factory. Many are tables of cases run in order on one fixture, so a
 * case can depend on the state the cases before it left behind. A return of 1 does not by itself
 * mean that a message had an effect, which is why the effects are checked separately.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/KelApp.h"
#include "dezedu/ConfigureName.h"
#include "dezedu/ConfigureUid.h"
#include "dezedu/DevicePing.h"
#include "handling/PFKel.h"
#include "handling/PresenceHandlingKel.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/core/DiscoveryFixture.h"

namespace discoverytest {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int EEPROM_SIZE = 2048;

// A message's bytes handed to the packet factory as received on the port.
void fromPort(const Packet& message, int port) {
    // The buffer is sized by the message itself, then filled in wire form, so the factory has to
    // decode it as it would real traffic.
    Bytes bytes(static_cast<std::size_t>(message.getStreamSize()));
    message.toStream(bytes.data());
    PFKel::instance().createPacket(static_cast<int>(bytes.size()), port, bytes.data());
}

Bytes wire(const UID& uid) {
    Bytes bytes(UID::WIRE_SIZE);
    uid.getBytes(bytes.data());
    return bytes;
}

// The presence handling installed as start-up installs it, on a unit whose
// identity is KelApp's record over a blank EEPROM: UID `self`, name "kel".
class PresenceHandlingKelTest : public DiscoveryFixture {
protected:
    // The order matters: the EEPROM file has to exist before the UID and name are set, as both are
    // stored in it, and the identity is installed once it is complete.
    void SetUp() override {
        DiscoveryFixture::SetUp();
        root_.writeFile("/dev/i2c1a", std::string(EEPROM_SIZE, '\0'));
        ASSERT_EQ(1, app().setSystemUID(self));
        ASSERT_EQ(1, app().setSystemName(sim::unicodeText("kel")));
        UnitIdentity::install(&app());
        PresenceMessageHandling::install(&handling_);
    }
    // The handling is a member of the fixture, so the installed pointer is cleared before the
    // member is destroyed.
    void TearDown() override {
        PresenceMessageHandling::install(nullptr);
        DiscoveryFixture::TearDown();
    }

    static KelApp& app() { return KelApp::instance(); }

    // Received on the port, as the factory hands it over.
    template <class Message>
    static int receive(Message message, int port) {
        // The message is a copy, so setting the port leaves the caller's object as it was.
        message.setPort(static_cast<std::uint32_t>(port));
        return message.process();
    }

    // Reads the file afresh at each call, so a test sees what was stored and not what KelApp holds
    // in memory. Offset plus size must stay within the image, as the slice is not checked.
    Bytes eeprom(int offset, int size) const {
        std::ifstream in(root_.path() + "/dev/i2c1a", std::ios::binary);
        const std::string image((std::istreambuf_iterator<char>(in)), {});
        return Bytes(image.begin() + offset, image.begin() + offset + size);
    }

    sim::TempBoardRoot root_;
    PresenceHandlingKel handling_;
};

// A ping on port 3 brings the echo first and then a ping back; on 130, 120 and 121 the echo is the
// only packet.
TEST_F(PresenceHandlingKelTest, APingIsAnsweredWithAnEchoAndOnTheDovSideWithAPing) {
    struct Case {
        int port;
        bool pingBack;
    };
    for (const Case c : {Case{3, true}, Case{130, false}, Case{120, false}, Case{121, false}}) {
        EXPECT_EQ(1, receive(DevicePingKel(c.port), c.port)) << c.port;
        const std::vector<Sent> sent = takeSent();
        ASSERT_EQ(c.pingBack ? 2u : 1u, sent.size()) << c.port;
        // From the length byte on: the length after it, type, UID, the port.
        Bytes echo = {10, DeviceEcho::TYPE};
        // The length of 10 counts the type byte, the eight bytes of the UID and the port byte.
        const Bytes self_ = wire(self);
        echo.insert(echo.end(), self_.begin(), self_.end());
        echo.push_back(static_cast<std::uint8_t>(c.port));
        EXPECT_EQ(c.port, sent[0].port);
        EXPECT_EQ(echo, Bytes(sent[0].bytes.begin() + 2, sent[0].bytes.end())) << c.port;
        if (c.pingBack) {
            EXPECT_EQ(c.port, sent[1].port);
            // A ping has no body, so its length of 1 counts the type byte alone.
            EXPECT_EQ((Bytes{1, DevicePing::TYPE}),
                      Bytes(sent[1].bytes.begin() + 2, sent[1].bytes.end()));
        }
    }
}

// An accepted echo returns 1 and leaves a link with the sender's UID and port; a refused one
// returns 0, records nothing and prints its reason.
TEST_F(PresenceHandlingKelTest, EchoesAreReportedByTypeOnlyWhereSuchADeviceIsCabled) {
    // The refusals are printed under this switch, and the test looks for their text on standard
    // output.
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    struct Case {
        const char* what;
        UID uid;
        int port;
        int result;
        const char* line;
    };
    // No refused case uses a port on which an earlier case was accepted, so a link found there can
    // only come from the refused echo itself. The ports are printed in hexadecimal: 132 appears as
    // 0x84 and 121 as 0x79.
    const Case cases[] = {
        {"cip on the cip side", cip1, 129, 1, nullptr},
        {"dov on the dov side", dov1, 2, 1, nullptr},
        {"unit above", kelUp, 3, 1, nullptr},
        {"unit below", kelA, 130, 1, nullptr},
        {"outside the family", UID(2, 2, 3, 0, 0, 5, UID::CIP, 7), 131, 0, "Non Tamber Device"},
        {"not cabled to a unit", uid(UID::MSA, 5), 131, 0, "Unknown Tamber Device"},
        {"cip on the dov side", cip2, 1, 0, "cannot be cabled to port 0x1"},
        {"dov on the cip side", dov2, 132, 0, "cannot be cabled to port 0x84"},
        {"unit over tcp", kelB, 121, 0, "cannot be cabled to port 0x79"},
        {"cip over udp", cip2, 120, 0, "cannot be cabled to port 0x78"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, receive(DeviceEchoKel(0x81, c.uid), c.port)) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        const Link* link = db().getLink(c.port);
        if (c.result == 1) {
            ASSERT_NE(nullptr, link) << c.what;
            EXPECT_EQ(c.uid, link->getDeviceUid()) << c.what;
            // The remote port is the one carried in the echo, not the port it arrived on.
            EXPECT_EQ(0x81, link->getRemotePort()) << c.what;
        } else {
            EXPECT_EQ(nullptr, link) << c.what;
            EXPECT_NE(std::string::npos, out.find(c.line)) << c.what << ": " << out;
        }
    }
}

TEST_F(PresenceHandlingKelTest, ConfigureAnswersTheNameAndUidQueriesOnly) {
    const UID asker = dov1;
    struct Case {
        std::uint32_t action;
        std::uint32_t purpose;
        // The type of the answer expected, or 0 where nothing is sent and process() returns 0.
        std::uint32_t reply;
    };
    // The last two cases pair a purpose that is otherwise answered with an action other than GET,
    // so both fields have to match.
    const Case cases[] = {
        {Configure::GET, Configure::NAME, ConfigureName::TYPE},
        {Configure::GET, Configure::UID_PURPOSE, ConfigureUid::TYPE},
        {Configure::GET, Configure::SUN_COUNTRY, 0},
        {Configure::GET, Configure::DATE_TIME, 0},
        {Configure::GET, Configure::ACTIVE_TIME, 0},
        {Configure::SET, Configure::NAME, 0},
        {Configure::RESPONSE, Configure::UID_PURPOSE, 0},
    };
    for (const Case& c : cases) {
        ConfigureKel query(self, c.action, c.purpose);
        // Destination first, then source: the answer has to come back with the two exchanged.
        query.setUids(self, asker);
        EXPECT_EQ(c.reply != 0 ? 1 : 0, receive(query, 2)) << c.action << " " << c.purpose;
        const std::vector<Sent> sent = takeSent();
        if (c.reply == 0) {
            EXPECT_TRUE(sent.empty()) << c.action << " " << c.purpose;
        } else if (c.reply == ConfigureName::TYPE) {
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(2, sent[0].port);
            const ConfigureNameKel answer = sent[0].as<ConfigureNameKel>();
            EXPECT_EQ(asker, answer.getDestination());
            EXPECT_EQ(self, answer.getSource());
            EXPECT_EQ(ConfigureSetting::RESPONSE, answer.getAction());
            EXPECT_EQ(sim::unicodeText("kel"), answer.getName());
        } else {
            ASSERT_EQ(1u, sent.size());
            const ConfigureUidKel answer = sent[0].as<ConfigureUidKel>();
            EXPECT_EQ(asker, answer.getDestination());
            EXPECT_EQ(ConfigureSetting::RESPONSE, answer.getAction());
            EXPECT_EQ(self, answer.getUid());
        }
    }
}

// A name for another unit changes nothing here but still returns 1 and is answered, with the name
// this unit has kept.
TEST_F(PresenceHandlingKelTest, ConfigureNameSetsThisUnitsNameAndAlwaysAnswersWithIt) {
    const UnicodeString fresh = sim::unicodeText("fresh");
    ConfigureNameKel other(kelA, ConfigureSetting::SET, fresh);
    other.setUids(kelA, dov1);
    EXPECT_EQ(1, receive(other, 1));
    EXPECT_EQ(sim::unicodeText("kel"), only<ConfigureNameKel>(1).getName());

    ConfigureNameKel mine(self, ConfigureSetting::SET, fresh);
    mine.setUids(self, dov1);
    EXPECT_EQ(1, receive(mine, 1));
    const ConfigureNameKel answer = only<ConfigureNameKel>(1);
    EXPECT_EQ(fresh, answer.getName());
    EXPECT_EQ(dov1, answer.getDestination());
    // The name is compared in wire form, the form in which the EEPROM holds it.
    Bytes stored(UnicodeString::WIRE_SIZE);
    fresh.getBytes(stored.data());
    EXPECT_EQ(stored, eeprom(KelApp::NAME_OFFSET, UnicodeString::WIRE_SIZE));

    // A GET is answered with the stored name; the empty one it carries is not taken over.
    EXPECT_EQ(1, receive(ConfigureNameKel(self, ConfigureSetting::GET, UnicodeString()), 3));
    EXPECT_EQ(fresh, only<ConfigureNameKel>(3).getName());
    // An action of 3 returns 0 and gets no answer, although the message names this unit and
    // carries a name.
    EXPECT_EQ(0, receive(ConfigureNameKel(self, 3, fresh), 3));
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(PresenceHandlingKelTest, NameResponsesReachDiscoveryForRecordedDevicesOnly) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    addCip(129, cip1);
    addDov(1, dov1);
    addKel(130, kelA, 1);
    // The count belongs to the process: only this test's reports are counted.
    const int reportsBefore = discovery().getNameReportCount();
    struct Case {
        UID source;
        int port;
        int result;
        const char* name;  // stored on the port's device afterwards, or null
    };
    // An unrecorded CIP and a device of another type are told apart by the result: the first is
    // dropped quietly with 1, the second returns 0 and prints a complaint.
    const Case cases[] = {
        {cip1, 129, 1, "pc"},
        {dov1, 1, 1, "desk"},
        {kelA, 130, 1, "below"},
        {cip2, 131, 1, nullptr},  // not recorded: dropped
        {uid(UID::MSA, 1), 132, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Cases that expect no stored name still need one to send, here "x".
        ConfigureNameKel report(self, ConfigureSetting::RESPONSE,
                                sim::unicodeText(c.name != nullptr ? c.name : "x"));
        report.setUids(self, c.source);
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.result, receive(report, c.port)) << c.port;
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.name != nullptr) {
            EXPECT_EQ(sim::unicodeText(c.name), db().getLink(c.port)->getDevice()->getName())
                << c.port;
        }
        if (c.result == 0) {
            EXPECT_NE(std::string::npos,
                      out.find("ConfigureNameKel.process() :Unknown Device type"));
        }
    }
    // Three names are stored but the count rises by two: the station's name is recorded without
    // being counted, and the unrecorded CIP adds nothing.
    EXPECT_EQ(reportsBefore + 2, discovery().getNameReportCount());  // the CIP and the unit
}

// Every SET here is answered with the UID the unit has afterwards, so a refused one brings back
// the old UID along with the result 0.
TEST_F(PresenceHandlingKelTest, ConfigureUidSetStoresOnlyAUnitsUid) {
    const UID fresh = uid(UID::KEL, 0x42);
    // Taken before any case runs. It serves the refused cases, which stand first in the table,
    // before the stored UID changes.
    const Bytes stored = eeprom(KelApp::UID_OFFSET, UID::WIRE_SIZE);
    struct Case {
        const char* what;
        UID destination;
        UID uid;
        int result;
        UID now;
    };
    // After the third case the unit's UID is `fresh` and no longer `self`, so the last case
    // reaches it through THIS_UNIT and puts `self` back.
    const Case cases[] = {
        {"a cip's uid", self, cip1, 0, self},
        {"a group's uid", self, UID(UID::BROADCAST), 0, self},
        {"a unit's uid", self, fresh, 1, fresh},
        {"through the this-unit address", UID(UID::THIS_UNIT), self, 1, self},
    };
    for (const Case& c : cases) {
        ConfigureUidKel set(c.destination, ConfigureSetting::SET, c.uid);
        set.setUids(c.destination, dov1);
        EXPECT_EQ(c.result, receive(set, 1)) << c.what;
        const ConfigureUidKel answer = only<ConfigureUidKel>(1);
        EXPECT_EQ(c.now, answer.getUid()) << c.what;
        EXPECT_EQ(dov1, answer.getDestination()) << c.what;
        EXPECT_EQ(c.now, app().getSystemUid()) << c.what;
        EXPECT_EQ(c.result == 1 ? wire(c.now) : stored, eeprom(KelApp::UID_OFFSET, UID::WIRE_SIZE))
            << c.what;
    }
    // Unlike a SET, a GET in this message returns 1 without an answer; the UID is asked for with a
    // Configure query instead.
    EXPECT_EQ(1, receive(ConfigureUidKel(self, ConfigureSetting::GET, fresh), 1));
    EXPECT_TRUE(takeSent().empty());
}

// The record starts with a marker byte, and switch n is stored as a 1 at n bytes past its start.
TEST_F(PresenceHandlingKelTest, ConfigureDebugSetsAndStoresOnlyTheSwitchesOfTheRecord) {
    Debug& debug = Debug::instance();
    const int record = KelApp::RECORD_OFFSET;
    EXPECT_EQ(1, receive(ConfigureDebugKel(self, ConfigureSetting::SET, Debug::ROUTES), 1));
    EXPECT_TRUE(debug.isSet(Debug::ROUTES));
    EXPECT_EQ((Bytes{KelApp::DEBUG_MARKER}), eeprom(record, 1));
    EXPECT_EQ((Bytes{1}), eeprom(record + Debug::ROUTES, 1));

    // Switch 29 is still stored, while 30 is the first value refused below.
    EXPECT_EQ(1, receive(ConfigureDebugKel(self, ConfigureSetting::SET, 29), 1));
    EXPECT_EQ((Bytes{1}), eeprom(record + 29, 1));
    // Covers everything from the start of the record up to the UID, so a refused switch written
    // past the record would show as well.
    const Bytes before = eeprom(record, KelApp::UID_OFFSET - record);
    for (std::uint32_t outside : {30u, 200u, 255u}) {
        EXPECT_EQ(0, receive(ConfigureDebugKel(self, ConfigureSetting::SET, outside), 1))
            << outside;
        EXPECT_FALSE(debug.isSet(static_cast<int>(outside))) << outside;
    }
    EXPECT_EQ(before, eeprom(record, KelApp::UID_OFFSET - record));

    // A GET returns 0 and does not turn on the switch it names.
    EXPECT_EQ(0, receive(ConfigureDebugKel(self, ConfigureSetting::GET, Debug::DISCOVERY), 1));
    EXPECT_FALSE(debug.isSet(Debug::DISCOVERY));

    // Switch number 0 clears: the switch set earlier goes off and the whole record becomes zero,
    // marker included.
    EXPECT_EQ(1, receive(ConfigureDebugKel(self, ConfigureSetting::SET, 0), 1));
    EXPECT_FALSE(debug.isSet(Debug::ROUTES));
    EXPECT_EQ(Bytes(KelApp::DEBUG_RECORD_SIZE, 0), eeprom(record, KelApp::DEBUG_RECORD_SIZE));
    EXPECT_TRUE(takeSent().empty());
}

// Every case returns 1, even those ignored, so the test judges by the announcement to the station
// and by the remote CIP record.
TEST_F(PresenceHandlingKelTest, CipEventsAreTakenFromCabledUnitsAndTcpOnly) {
    Debug::instance().addSwitch(Debug::CRITICAL_ERRORS);
    addDov(1, dov1);
    addCip(129, cip1);
    addKel(130, kelA, 1);
    const UID cip = uid(UID::CIP, 0x33);
    const UnicodeString name = sim::unicodeText("far");
    struct Case {
        const char* what;
        int port;
        std::uint32_t event;
        std::uint32_t announced;  // to the user station on port 1, or 0
        int remoteAfter;
    };
    // The cases build on each other. The CIP is recorded by the event from the unit below and
    // stays recorded through the next three cases: the CIP_OFF over TCP is announced, yet the
    // record made through port 130 remains until that port reports the CIP gone.
    const Case cases[] = {
        {"over udp", 120, EventDevice::CIP_ON, 0, 0},
        {"from a user station", 1, EventDevice::CIP_ON, 0, 0},
        {"from a computer", 129, EventDevice::CIP_ON, 0, 0},
        {"from a port without a device", 131, EventDevice::CIP_ON, 0, 0},
        {"from the unit below", 130, EventDevice::CIP_ON, EventDevice::CIP_ON, 1},
        {"a unit coming", 130, EventDevice::KEL_ON, 0, 1},
        {"a station going", 130, EventDevice::DOV_OFF, 0, 1},
        {"over tcp", 121, EventDevice::CIP_OFF, EventDevice::CIP_OFF, 1},
        {"gone below", 130, EventDevice::CIP_OFF, EventDevice::CIP_OFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, receive(EventDeviceKel(self, c.event, cip, name), c.port)) << c.what;
        const auto events = of<EventDeviceKel>(takeSent());
        if (c.announced == 0) {
            EXPECT_TRUE(events.empty()) << c.what;
        } else {
            // Exactly one event is expected, though a computer and a unit are cabled as well: the
            // news goes to the station on port 1.
            ASSERT_EQ(1u, events.size()) << c.what;
            expectCipEvent(events[0], 1, dov1, cip, c.announced);
            EXPECT_EQ(name, events[0].second.getDeviceName());
        }
        EXPECT_EQ(c.remoteAfter, db().isRemoteCip(cip)) << c.what;
    }
}

TEST_F(PresenceHandlingKelTest, NameEventsPassTheNewNameBeforeTheOld) {
    addDov(1, dov1);
    addDov(2, dov2);
    addCip(129, cip1);
    const UnicodeString fresh = sim::unicodeText("new");
    const UnicodeString old = sim::unicodeText("unit");
    const UnicodeString by = sim::unicodeText("admin");
    // An event of kind 36 is accepted with 1 but neither passed on nor applied, so the CIP keeps
    // the name it was recorded with.
    EXPECT_EQ(1, receive(EventNameKel(self, 36, cip1, old, fresh, dov2, by), 2));
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(old, db().getLink(129)->getDevice()->getName());

    // With NAME_UPDATED the same contents take effect: the record gets the new name and the event
    // goes on to port 1, the other station, having come in on port 2.
    EXPECT_EQ(1,
              receive(EventNameKel(self, EventName::NAME_UPDATED, cip1, old, fresh, dov2, by), 2));
    EXPECT_EQ(fresh, db().getLink(129)->getDevice()->getName());
    const EventNameKel passed = only<EventNameKel>(1);
    // Both names are checked because they have the same type: if they were exchanged on the way,
    // the message would still decode.
    EXPECT_EQ(fresh, passed.getNewName());
    EXPECT_EQ(old, passed.getOldName());
    EXPECT_EQ(dov2, passed.getDovUid());
}

// Follows one CIP through both steps of being found: its echo makes the unit ask for its name, and
// the answer to that makes it known to the station.
TEST_F(PresenceHandlingKelTest, ACipFoundThroughThePacketFactoryIsNamedAndAnnounced) {
    addDov(1, dov1);
    const int reportsBefore = discovery().getNameReportCount();
    // The three bytes 0x00, 0x04 and 0x21 are the serial number in BCD, which gives the default
    // name its digits "000421".
    const UID cip(1, 2, 3, 0x00, 0x04, 0x21, UID::CIP, 7);
    fromPort(DeviceEchoKel(0x81, cip), 129);
    EXPECT_EQ(cip, only<ConfigureKel>(129).getDestination());
    EXPECT_EQ(ALIOutportTxRx::CIP_VISITS, masterVisits(129));

    // An empty name is reported, so the default has to take its place in the record and in the
    // announcement.
    ConfigureNameKel name(self, ConfigureSetting::RESPONSE, UnicodeString());
    name.setUids(self, cip);
    fromPort(name, 129);
    UnicodeString serial = sim::unicodeText("000421");
    // Six digits and nine blank characters make a name of 15 characters.
    serial.append(9, 0x2020);
    EXPECT_EQ(serial, db().getLink(129)->getDevice()->getName());
    // The station is told once, after the name is settled, so the event already carries the
    // default name.
    const auto events = of<EventDeviceKel>(takeSent());
    ASSERT_EQ(1u, events.size());
    expectCipEvent(events[0], 1, dov1, cip, EventDevice::CIP_ON);
    EXPECT_EQ(serial, events[0].second.getDeviceName());
    EXPECT_EQ(reportsBefore + 1, discovery().getNameReportCount());
}

}  // namespace
}  // namespace discoverytest
