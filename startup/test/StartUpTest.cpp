/*
 * Runs the whole start-up sequence on a simulated board and checks what can be seen of it: the
 * requests to the board's nodes, the lines written, the pauses asked of the clock and what is left
 * in the singletons. Devices are put on the cables before the run, so that the first scan meets
 * them. The condition a test sets on the clock holds start-up in a chosen pause, which lets the
 * test look at the unit, or act on it, at a known point of the sequence. The failure cases share
 * one parameterised test, and their request lists show how far each start-up came.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StartUpFixture.h"
#include "app/KelApp.h"
#include "comms/ConfigIdFilter.h"
#include "comms/IpAddr.h"
#include "comms/LinkServices.h"
#include "core/CoreLock.h"
#include "core/DeviceDiscovery.h"
#include "core/DynamicDB.h"
#include "dezedu/CipUpdateQueue.h"
#include "dezedu/ControlMessageHandling.h"
#include "dezedu/DatabaseMessageHandling.h"
#include "dezedu/InterfaceAddress.h"
#include "dezedu/OutboundQueue.h"
#include "dezedu/PresenceMessageHandling.h"
#include "dezedu/RouteMessageHandling.h"
#include "dezedu/UnitIdentity.h"
#include "dezedu/UpgradeMessageHandling.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/PeerDevice.h"
#include "sim/board/PeerLink.h"
#include "sim/fixtures/dezedu/TestUid.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "startup/StartUp.h"
#include "startup/Unit.h"

namespace startuptest {
namespace {

using sim::NodeRequest;
using Outcome = ::StartUp::Outcome;
using namespace std::chrono_literals;

// A device on a cable, plugged in, carried by the link of its side.
template <class Device, class Carrier>
struct OnCable {
    // plugIn runs while the link's arguments are evaluated, so the cable is already present when
    // the link is made on it.
    OnCable(sim::Cable& cable, const UID& uid, const char* name)
        : device(uid, sim::unicodeText(name)), link(plugIn(cable), device) {}
    static sim::Cable& plugIn(sim::Cable& cable) {
        cable.setPresent(true);
        return cable;
    }
    // Declared before the link, which is constructed with it: the device is built first and
    // destroyed last.
    Device device;
    Carrier link;
};
using Pod = OnCable<sim::CipPeer, sim::AnsweringLink>;
using Desk = OnCable<sim::DovPeer, sim::PollingLink>;

// Each text found after the one before it.
::testing::AssertionResult inOrder(const std::string& out, const std::vector<std::string>& texts) {
    // The search goes on from the end of the last match. Other output may stand between two texts,
    // but a text listed twice must also occur twice, and "b" then "a" is not found in "ab".
    std::size_t at = 0;
    for (const std::string& text : texts) {
        const std::size_t found = out.find(text, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "not found in order: " << text;
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

bool eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + ANSWER;
    for (;;) {
        {
            // The lock is held for the look alone and released before the sleep, so that the
            // unit's threads can take it and bring about what is waited for. The condition is
            // looked at before the deadline is, so it gets at least one look.
            const CoreLockHolder core;
            if (holds()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

NodeRequest led(int index, int status) {
    return {"/dev/led", platform::LED_IOCTL_SET, index, status};
}

// Start-up's requests before the CIP side goes on: links off, the board's
// record, the unit's LED, then every port LED on and off again.
std::vector<NodeRequest> upToTheCipSide() {
    // With 2 DOV-side and 3 CIP-side ports this gives 13 requests: the three here, then the LEDs
    // 32, 33, 0, 1, 2 set to 1 and the same five set to 0.
    std::vector<NodeRequest> requests = {
        kel(platform::KEL_IOCTL_COMMS_OFF), {"/dev/di", platform::DI_IOCTL_GET_INFO}, led(40, 2)};
    for (int status : {1, 0}) {
        // Port 1 of the DOV side has LED 32, hence the 31; the CIP side's LEDs count from 0.
        for (int port = 1; port <= DOV_PORTS; ++port) requests.push_back(led(port + 31, status));
        for (int index = 0; index < CIP_PORTS; ++index) requests.push_back(led(index, status));
    }
    return requests;
}

// The revisions the board's record gives: hardware C and each FPGA's.
void giveRevisions(sim::Board& board) {
    // Starts from the board's present record, so that the fields not set here keep their values.
    // In the output the hardware revision 2 reads C, and an FPGA revision is split into its four
    // hexadecimal digits: 0x0A0B reads 0.10.0.11.
    platform::DiInfo info = board.diInfo();
    info.hardwareRevision = 2;
    info.syncMuxFpgaRevision = 0x1234;
    info.dataMuxFpgaRevision = 0x0102;
    info.dataLinkFpgaRevision = 0x0A0B;
    board.setDiInfo(info);
}

// Every node's requests in order: up to the CIP side and the CIP side on; the LEDs of the two pods
// as they named themselves (in either order); the DOV side on.
void expectRequestsInOrderWithTwoPods(const std::vector<NodeRequest>& requests) {
    std::vector<NodeRequest> expected = upToTheCipSide();
    expected.push_back(kel(platform::KEL_IOCTL_CIP_COMMS_ON));
    // Two pod LEDs and the DOV side's request must still follow the 14 expected so far. The
    // assertion leaves this function when they are missing, before the ranges below would run past
    // the end of the list.
    ASSERT_LE(expected.size() + 3, requests.size()) << print(requests);
    EXPECT_EQ(expected,
              std::vector<NodeRequest>(requests.begin(), requests.begin() + expected.size()))
        << print(requests);
    std::vector<NodeRequest> named(requests.begin() + expected.size(),
                                   requests.begin() + expected.size() + 2);
    // Puts the LED of the first pod in front, so that one comparison serves both orders. If
    // neither request is that LED, the swap does no harm and the comparison fails as it should.
    if (!(named[0] == led(0, 1))) std::swap(named[0], named[1]);
    EXPECT_EQ((std::vector<NodeRequest>{led(0, 1), led(1, 1)}), named) << print(requests);
    EXPECT_EQ(kel(platform::KEL_IOCTL_DOV_COMMS_ON), requests[expected.size() + 2])
        << print(requests);
}

// What start-up writes, in order, of a unit given the revisions above and two pods: the banner
// (the record; the interface, its hardware address `mac`), the database, the CIP side, the pods
// found and named, the DOV side.
std::vector<std::string> linesOfAStartWithTwoPods(const std::uint8_t (&mac)[6]) {
    // Six numbers of two digits, five dots and the terminating zero: 12 + 5 + 1 = 18.
    char macText[18];
    std::snprintf(macText, sizeof macText, "%02x.%02x.%02x.%02x.%02x.%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    const std::string stars(52, '*');
    // Each entry must be found unbroken, so the lines joined in one entry have to follow each
    // other directly, while other output may come between two entries.
    return {"KelApp::initDebugSwitches - Debug Set\n",
            stars + "\n" + stars + "\n               --KelApp.init()--\n" + stars + "\n",
            "Kel System Name : KEL-ONE\n",
            "Kel System UID  : [0x01:0x02:0x03:000009:0x20:0x07]\n",
            "Cip side ports     3\n"
            "Dov side ports     2\n"
            "Hardware Rev       C\n"
            "Boot Rev           1.6.0.9\n"
            "Sync Mux  FPGA Rev 1.2.3.4\n"
            "Data Link FPGA Rev 0.10.0.11\n"
            "Data Mux  FPGA Rev 0.1.0.2\n"
            "Application Rev    2.13.5.4\n\n"
            "IP Address         10.77.0.1\n"
            "Netmask            255.255.255.0\n"
            "MAC Address        " +
                std::string(macText) + "\n" + stars + "\n",
            "PersistDB::init() - Done: \n",
            "KelApp::init() - CipSide comms is On\n",
            "PortScanner::doInitialCipSideScan() - Number of Devices is 2\n",
            "\n\nPortScanner::init() - got all CipSideDevices after 1 secs \n",
            "PortScanner::CipPortStates\n",
            "KelApp::init() - DovSide comms is On\n"};
}

// The system information block joins the file, the board's record (the revisions above), the
// UID as stored and the interface (its hardware address `mac`).
void expectTheSystemInformationBlock(const std::uint8_t (&mac)[6]) {
    // The position of each byte counts: the UID takes bytes 48 to 55, the hardware address 58 to
    // 63, and the two IP ports the last four, high byte first.
    const std::array<std::uint8_t, 80> block = {
        11,     2,      15,     0,      2,      3,      8,    32,   2,    6,
        2,      2,                                                            // hardware
        9,      3,      0x32,   13,     5,      4,      1,    6,    0,    9,  // software
        7,      5,      1,      1,      1,      2,      3,    4,              // sync mux FPGA
        7,      5,      1,      2,      0,      10,     0,    11,             // data link FPGA
        7,      5,      1,      3,      0,      1,      0,    2,              // data mux FPGA
        33,     6,      0x01,   0x02,   0x03,   0x00,   0x00, 0x09, 0x20, 0x07,
        1,      2,                                                            // identity
        mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], 10,   77,   0,    1,  // MAC, address
        10,     77,     0,      1,      255,    255,    255,  0,    0x26, 0x09,
        0x26,   0x06  // again, mask, ports
    };
    // getSystemInfo is given no size, so the buffer must have room for the whole block. It starts
    // as zeros, so a byte left unwritten shows up wherever the expected one is not zero.
    std::array<std::uint8_t, 80> built{};
    KelApp::instance().getSystemInfo(built.data());
    EXPECT_EQ(block, built);
}

TEST_F(StartingUp, BringsTheUnitUpInOrder) {
    // The revisions and the devices are in place before start-up runs, since it reads the board's
    // record early and scans the CIP side once at the start.
    giveRevisions(bench().board);
    Pod one(bench().board.cable(129), sim::testUid(UID::CIP, 1), "PC-ONE");
    Pod two(bench().board.cable(130), sim::testUid(UID::CIP, 2), "PC-TWO");
    Desk desk(bench().board.cable(1), sim::testUid(UID::DOV, 3), "DESK");

    // The name wait's first look at the count comes once both pods have
    // named themselves.
    bool cipSideOn = false;
    // Both flags start as the opposite of what is expected below, so the checks also fail if the
    // name wait's pause never comes.
    bool dovSideOn = true;
    bench().clock.holdPausesUntil([&](platform::Clock::Duration pause) {
        // The other pauses, the LED test among them, end at once; just the name wait is held.
        if (pause != ::StartUp::NAME_POLL) return true;
        if (DeviceDiscovery::instance().getNameReportCount() < 2) return false;
        // The two sides are read here, in the middle of the name wait, because after start-up both
        // are on and the order could no longer be seen.
        cipSideOn = bench().board.cipCommsOn();
        dovSideOn = bench().board.dovCommsOn();
        return true;
    });
    const StartUpRun run = bench().runStartUp();
    // The checks below need a running unit, so the test ends here without one, showing what
    // start-up wrote.
    ASSERT_EQ(Outcome::RUNNING, run.outcome) << run.out << run.err;

    expectRequestsInOrderWithTwoPods(bench().board.requests());
    EXPECT_EQ(std::vector<long>{2}, bench().longPauses()) << "the LED test alone";
    // The pause is held until both names are in, so the first look after it already finds 2
    // reports for 2 devices, and a second poll would mean that the wait missed them.
    EXPECT_EQ(1u, bench().pausesOf(::StartUp::NAME_POLL))
        << "the name wait ends at its first look once all came";
    EXPECT_TRUE(cipSideOn);
    EXPECT_FALSE(dovSideOn) << "user stations are served only once the computers are found";

    std::uint8_t mac[6] = {};
    // The hardware address is not fixed by the test, so it is asked of the interface and worked
    // into the expected lines and block.
    ASSERT_EQ(1, IpAddr::instance().getMacAddress(mac));
    EXPECT_TRUE(inOrder(run.out, linesOfAStartWithTwoPods(mac))) << run.out;
    expectTheSystemInformationBlock(mac);

    {
        // Held in a block of its own, so that it is released before eventually takes the lock
        // itself.
        const CoreLockHolder core;
        EXPECT_EQ(DOV_PORTS, DynamicDB::instance().getPortMap().dovPorts());
        EXPECT_EQ(CIP_PORTS, DynamicDB::instance().getPortMap().cipPorts());
    }
    std::uint8_t ownId[ConfigurationId::SIZE];
    // The same digits as CONFIG_DIGITS, which the bench stored in the identity record: the filter
    // must have learned them from there.
    ConfigurationId(0, 0, 1).getBytes(ownId);
    EXPECT_EQ(1, ConfigIdFilter::instance().isLocalConfigId(ownId));

    // The hot-plug thread and the DOV side run: the station is found.
    EXPECT_TRUE(
        eventually([&] { return DynamicDB::instance().getPortOfDevice(desk.device.uid()) == 1; }));
}

// Drops the type of the seam, so that seams of different types fit into one table. The pointer is
// good for comparing with null and for nothing else.
template <class Interface>
const void* holderOf() {
    return Interface::installed();
}

// The seams of the layers below that the unit built fills with its parts.
const std::pair<const char*, const void* (*)()> UNIT_SEAMS[] = {
    {"OutboundQueue", &holderOf<OutboundQueue>},
    {"PortQueries", &holderOf<PortQueries>},
    {"CipUpdateQueue", &holderOf<CipUpdateQueue>},
    {"PresenceMessageHandling", &holderOf<PresenceMessageHandling>},
    {"RouteMessageHandling", &holderOf<RouteMessageHandling>},
    {"DatabaseMessageHandling", &holderOf<DatabaseMessageHandling>},
    {"ControlMessageHandling", &holderOf<ControlMessageHandling>},
    {"UpgradeMessageHandling", &holderOf<UpgradeMessageHandling>},
};

// Once the unit is up every seam is filled: the application and the interface by start-up, the
// others by the unit, which takes its parts out of them when it goes, so that none is left
// holding what no longer exists.
TEST_F(StartingUp, FillsEverySeamAndTheUnitEmptiesItsOwnWhenItGoes) {
    const StartUpRun run = bench().runStartUp();
    ASSERT_EQ(Outcome::RUNNING, run.outcome) << run.out << run.err;
    // These two are compared with the very object expected; of the unit's own parts it is checked
    // below just that something is installed.
    EXPECT_EQ(&KelApp::instance(), UnitIdentity::installed());
    EXPECT_EQ(&IpAddr::instance(), InterfaceAddress::installed());
    for (const auto& [name, holder] : UNIT_SEAMS) EXPECT_NE(nullptr, holder()) << name;

    // Discarded here, ahead of the bench's destructor. With no cable in, the destructor finds no
    // device to wait for, and its own discard finds no unit and returns.
    Unit::discard();
    for (const auto& [name, holder] : UNIT_SEAMS) EXPECT_EQ(nullptr, holder()) << name;
}

TEST_F(StartingUp, WithoutDevicesOrTheFileItGoesOnWithoutWaiting) {
    // A type byte that names no device type: the unit's UID has type 0, the
    // block keeps the byte as stored.
    bench().writeIdentity({0x01, 0x02, 0x03, 0x00, 0x00, 0x09, 0x2A, 0x07});
    // The bench wrote the file when it was made, so it has to go before start-up looks for it.
    std::remove((bench().root.path() + "/etc/SysInfo.txt").c_str());

    const StartUpRun run = bench().runStartUp();
    ASSERT_EQ(Outcome::RUNNING, run.outcome) << run.out << run.err;
    EXPECT_EQ(std::vector<long>{2}, bench().longPauses()) << "the LED test alone";
    EXPECT_TRUE(inOrder(run.out, {"KelApp::init() - Unable to Read Sys Info from file \n",
                                  "PortScanner::doInitialCipSideScan() - Number of Devices is 0\n",
                                  "KelApp::init() - DovSide comms is On\n"}));
    // The lines for a complete and for a failed name wait both contain this text, so its absence
    // shows that the wait was passed over.
    EXPECT_EQ(std::string::npos, run.out.find("CipSideDevices after"));
    EXPECT_EQ(UID(0x01, 0x02, 0x03, 0x00, 0x00, 0x09, UID::NONE, 0x07),
              KelApp::instance().getSystemUid());

    std::array<std::uint8_t, 80> block{};
    KelApp::instance().getSystemInfo(block.data());
    // The UID begins at byte 48 of the block, so its seventh byte, the type, is byte 54.
    EXPECT_EQ(0x2A, block[54]);
    // The bytes whose values come from the file. With it, bytes 6 and 7 hold 8 and 32, and 76 to
    // 79 the two IP ports; without it they must be zero rather than left over.
    for (int i : {6, 7, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 56, 57, 76, 77, 78, 79}) {
        EXPECT_EQ(0, block[static_cast<std::size_t>(i)]) << "byte " << i;
    }
}

TEST_F(StartingUp, APodThatNeverNamesItselfIsWaitedForTwelveSeconds) {
    // The cable is in but no peer is attached to it: the scan counts a device, and no name report
    // ever comes for it.
    bench().board.cable(129).setPresent(true);
    const StartUpRun run = bench().runStartUp();
    ASSERT_EQ(Outcome::RUNNING, run.outcome) << run.out << run.err;
    EXPECT_EQ(std::vector<long>{2}, bench().longPauses()) << "the LED test alone";
    // Multiplies the number of polls by their length, so the check holds whatever the poll is,
    // provided it divides twelve seconds evenly: polls of 100 ms would have to number 120.
    EXPECT_EQ(12s, bench().pausesOf(::StartUp::NAME_POLL) * ::StartUp::NAME_POLL)
        << "looks all through the wait";
    EXPECT_TRUE(inOrder(
        run.out, {"PortScanner::doInitialCipSideScan() - Number of Devices is 1\n",
                  "\n\nPortScanner::init() - failed to get 1 CipSideDevices after 12 seconds \n",
                  "KelApp::init() - DovSide comms is On\n"}))
        << run.out;
}

TEST_F(StartingUp, MoreNameReportsThanDevicesEndTheWait) {
    Pod one(bench().board.cable(129), sim::testUid(UID::CIP, 1), "PC-ONE");
    // The pod reports its name, and then once more.
    bench().clock.holdPausesUntil([&](platform::Clock::Duration pause) {
        if (pause != ::StartUp::NAME_POLL) return true;
        // Waits for the pod's own report first, so that the one made below is surely the second.
        if (DeviceDiscovery::instance().getNameReportCount() < 1) return false;
        const CoreLockHolder core;
        // Made while start-up is still in its first name poll, so its first look finds 2 reports
        // for 1 device. A wait that ended on equal counts alone would miss this and run for the
        // full twelve seconds.
        DeviceDiscovery::instance().cipNameReported(129, sim::unicodeText("PC-ONE"));
        return true;
    });
    const StartUpRun run = bench().runStartUp();
    ASSERT_EQ(Outcome::RUNNING, run.outcome) << run.out << run.err;
    // Each name poll would add another report, so a count of exactly 2 also shows that there was a
    // single poll.
    EXPECT_EQ(2, DeviceDiscovery::instance().getNameReportCount());
    EXPECT_TRUE(
        inOrder(run.out, {"\n\nPortScanner::init() - got all CipSideDevices after 1 secs \n"}))
        << run.out;
}

// One way start-up fails: what is set up for it, what it writes, and the
// requests the board saw.
struct Failure {
    const char* name;
    // The pointer returned keeps alive what must last through the run, such as an open descriptor.
    // It is null where the change is made to the board itself.
    std::function<std::shared_ptr<void>(Bench&)> arrange;
    // Looked for in standard output; null where no such line is checked.
    const char* line;
    // Looked for anywhere in standard error, so other text may surround it.
    const char* error;
    // Compared as a whole, so a request made after the failing step also fails the test.
    std::vector<NodeRequest> requests;
};

// GoogleTest finds this by the argument's namespace and shows the case by its name instead of as
// raw bytes.
void PrintTo(const Failure& failure, std::ostream* os) {
    *os << failure.name;
}

// Adds the parameter through WithParamInterface, since StartingUp is already derived from Test and
// TestWithParam would bring in that base a second time.
class StartUpFailure : public StartingUp, public ::testing::WithParamInterface<Failure> {};

TEST_P(StartUpFailure, EndsStartUpWithItsLines) {
    const Failure& failure = GetParam();
    // Held in a local until the test ends. If the result were dropped, an open descriptor would be
    // closed again before start-up ran, and the failure would not happen.
    const std::shared_ptr<void> arranged = failure.arrange(bench());
    const StartUpRun run = bench().runStartUp();
    ASSERT_EQ(Outcome::FAILED, run.outcome) << "start-up went on";
    if (failure.line != nullptr) {
        EXPECT_NE(std::string::npos, run.out.find(failure.line)) << run.out;
    }
    EXPECT_NE(std::string::npos, run.err.find(failure.error)) << run.err;
    EXPECT_EQ(failure.requests, bench().board.requests()) << print(bench().board.requests());
    // Communications are not left running.
    if (Unit* unit = Unit::built()) {
        // Reached only when the failure came after the unit was built; before that there is no
        // controller to ask.
        EXPECT_EQ(0, unit->controller().outports().isDaemonRunning());
    }
}

// What the board sees of a start-up that ends before it can ask for the board's record.
const std::vector<NodeRequest> LINKS_OFF = {kel(platform::KEL_IOCTL_COMMS_OFF)};
// What it sees once the record was asked for, whether that request was refused or a later step
// failed.
const std::vector<NodeRequest> RECORD_READ = {kel(platform::KEL_IOCTL_COMMS_OFF),
                                              {"/dev/di", platform::DI_IOCTL_GET_INFO}};

INSTANTIATE_TEST_SUITE_P(
    Steps, StartUpFailure,
    ::testing::Values(Failure{"EepromInUse",
                              [](Bench&) -> std::shared_ptr<void> {
                                  // Keeps the EEPROM's node open from here, so that start-up's own
                                  // attempt to open it is refused as busy.
                                  return std::make_shared<platform::UniqueFd>(
                                      platform::open("/dev/i2c1a", O_RDONLY));
                              },
                              "KelApp::init  -  failed to open the i2c eeprom driver\n",
                              "KelApp::init  - open_i2c: Device or resource busy", LINKS_OFF},
                      Failure{"NoDeviceInformationNode",
                              [](Bench& bench) -> std::shared_ptr<void> {
                                  // Without the node the open itself fails, so no request to it
                                  // appears in the list.
                                  bench.board.removeNode("/dev/di");
                                  return nullptr;
                              },
                              "KelApp::init  -  Failed to open the device information driver\n",
                              "KelApp::init  - open_di: No such file or directory", LINKS_OFF},
                      Failure{"DeviceInformationRefused",
                              [](Bench& bench) -> std::shared_ptr<void> {
                                  // The node is there and opens, and the request is refused. The
                                  // board still records it, so the list is the longer one.
                                  bench.board.failNextDiRequest();
                                  return nullptr;
                              },
                              "KelApp::init  -  Failed to read the type and port information\n",
                              "KelApp::init  - ioctl_di: Input/output error", RECORD_READ},
                      Failure{"NoLedNode",
                              [](Bench& bench) -> std::shared_ptr<void> {
                                  // The LEDs come right after the record, as upToTheCipSide lists
                                  // them, so the list ends with the record and holds no LED
                                  // request.
                                  bench.board.removeNode("/dev/led");
                                  return nullptr;
                              },
                              nullptr, "KelApp::init  -  open: No such file or directory",
                              RECORD_READ}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace startuptest
