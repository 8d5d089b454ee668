#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dezedu/DevicePing.h"
#include "dezedu/Event.h"
#include "dezedu/RoutePath.h"
#include "dezedu/RoutePod.h"
#include "dezedu/RouteRefuse.h"
#include "dezedu/RouteRemove.h"
#include "dezedu/RouteRequest.h"
#include "dezedu/RouteUnlock.h"
#include "dezedu/UnicodeString.h"
#include "dezedu/WireBytes.h"
#include "platform/DriverRecords.h"
#include "platform/EepromLayout.h"
#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/ProgramRunner.h"
#include "platform/UniqueFd.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/run/BoardHost.h"
#include "sim/run/Provisioning.h"

namespace sim::run {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using peer::wire;

// A text that does not parse fails the test, yet a default description is still returned: the
// function has to give a value, which rules out ASSERT here, and the fixtures call it to
// initialize their members.
BoardDescription describe(const std::string& text) {
    std::string error;
    std::optional<BoardDescription> board = parseBoardDescription(text, error);
    EXPECT_TRUE(board) << error;
    return board.value_or(BoardDescription());
}

// Seeks first and then reads, and checks both results: a short read fails the test instead of
// passing as data. Bytes not read stay 0 in the vector returned.
std::vector<std::uint8_t> readEeprom(int offset, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    platform::UniqueFd fd(platform::open(platform::eeprom::NODE, O_RDONLY));
    EXPECT_TRUE(fd.valid());
    EXPECT_EQ(offset, platform::lseek(fd.get(), offset, SEEK_SET));
    EXPECT_EQ(static_cast<ssize_t>(length), platform::read(fd.get(), bytes.data(), length));
    return bytes;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string readFile(const std::string& boardPath) {
    std::ifstream in(platform::boardPath(boardPath));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fixture of its own. root_ is declared before the description, so it is made
// first and goes last. The config 042 and the name Rack A are what the tests expect to find
// stored.
class Provisioning : public ::testing::Test {
protected:
    TempBoardRoot root_;
    BoardDescription board_ = describe("config = 042\nname = Rack A\n");
};

TEST_F(Provisioning, AFreshRootGetsAnIdentityTheFilesAndTheStandIns) {
    std::string error;
    ASSERT_TRUE(provisionBoardRoot(board_, error)) << error;

    // Family 1, site 10, 2026, serial 000001, a KEL 64x16.
    EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x0A, 0x26, 0x00, 0x00, 0x01, 0x20, 0x20}),
              readEeprom(platform::eeprom::UID_OFFSET, 8));
    // The name is stored in the wire form of UnicodeString, so the whole fixed size is read and
    // decoded before it is compared.
    const std::vector<std::uint8_t> name =
        readEeprom(platform::eeprom::NAME_OFFSET, UnicodeString::WIRE_SIZE);
    std::string text;
    UnicodeString(name.data()).toString(text);
    EXPECT_EQ("Rack A", text);
    // The config 042 takes three bytes, one for each digit, with the leading zero kept.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 4, 2}),
              readEeprom(platform::eeprom::CONFIG_ID_OFFSET, 3));

    EXPECT_NE(std::string::npos, readFile("/etc/SysInfo.txt").find("IP_PORT_NUM_2=9734\n"));
    // That is 8388608 bytes, the full size from the start.
    EXPECT_EQ(8u * 1024 * 1024, fs::file_size(platform::boardPath("/sim/flash.img")));
    EXPECT_TRUE(fs::is_directory(platform::boardPath("/home/adminupgrade_user")));
    EXPECT_TRUE(platform::runProgram({"/usr/bin/scripts/cleanup"}, 10s).succeeded());
    // The archive tool is the machine's own: it lists an archive made by the real one.
    const std::string upload = platform::boardPath("/home/adminupgrade_user");
    // The stream is a temporary and closes at the end of the statement, so tar finds the file
    // complete. The paths passed to tar are the machine's, and -C makes the entry a plain "cipapp"
    // without its folder.
    std::ofstream(upload + "/cipapp") << "app";
    ASSERT_TRUE(
        platform::runProgram({"/bin/tar", "-cf", upload + "/a.tar", "-C", upload, "cipapp"}, 10s)
            .succeeded());
    EXPECT_TRUE(platform::runProgram({"/bin/tar", "-tf", upload + "/a.tar"}, 10s).succeeded());
    const platform::ProgramResult missing =
        platform::runProgram({"/bin/tar", "-tf", upload + "/missing.tar"}, 10s);
    // The failure has to be tar's own exit code: a program ended by a signal or by the timeout
    // would not count as Exited.
    EXPECT_EQ(platform::ProgramResult::Outcome::Exited, missing.outcome);
    EXPECT_NE(0, missing.value);
}

// make run's self-upgrade: the programmer ends as the board's does for what
// the upload folder holds (an empty file is nothing to program), unless
// flash-status in the root says otherwise; the reboot asks for a new start
// and stops the program that ran it.
TEST_F(Provisioning, TheFlashAndRebootStandInsActAsTheBoardsOwn) {
    std::string error;
    ASSERT_TRUE(provisionBoardRoot(board_, error)) << error;
    struct Case {
        const char* kernel;  // null: no file
        const char* ramdisk;
        const char* status;  // flash-status; null: none
        int exitCode;
    };
    // Without images the programmer exits with 1, with both it exits with 0, without a kernel with
    // 5 and without a ramdisk with 10. An empty image gives the same code as a missing one. The
    // last two cases show flash-status winning both ways: "1" fails although both images are
    // there, and "0" succeeds although neither is, with or without a line end.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1}, {"k", "r", nullptr, 0},     {nullptr, "r", nullptr, 5},
        {"k", nullptr, nullptr, 10},    {"", "r", nullptr, 5},      {"k", "", nullptr, 10},
        {"k", "r", "1\n", 1},           {nullptr, nullptr, "0", 0},
    };
    const fs::path upload = platform::boardPath("/home/adminupgrade_user");
    for (const Case& c : cases) {
        // Starts from a std::string, because two plain character pointers cannot be joined with +.
        // It names the case when an expectation fails.
        const std::string what = std::string(c.kernel ? "kernel " : "") +
                                 (c.ramdisk ? "ramdisk " : "") +
                                 (c.status ? std::string("status ") + c.status : "");
        for (const auto& [name, content] :
             {std::pair{"kernel.img", c.kernel}, std::pair{"ramdisk.img", c.ramdisk}}) {
            // Removed before it is written, since null means no file: the third case, a ramdisk
            // alone, would otherwise still find the kernel of the second and exit with 0 instead
            // of 5.
            fs::remove(upload / name);
            if (content != nullptr) std::ofstream(upload / name) << content;
        }
        fs::remove(platform::boardPath("/flash-status"));
        if (c.status != nullptr) std::ofstream(platform::boardPath("/flash-status")) << c.status;
        // The unit gives the folder as a path of the machine, as the programmer runs there.
        const platform::ProgramResult result =
            platform::runProgram({"/bin/flash", upload.string()}, 10s);
        EXPECT_EQ(platform::ProgramResult::Outcome::Exited, result.outcome) << what;
        EXPECT_EQ(c.exitCode, result.value) << what;
    }

    // The unit: runs the reboot and would run on.
    root_.writeFile("/unit", "#!/bin/sh\n" + platform::boardPath("/sbin/reboot") + "\nsleep 10\n",
                    0755);
    const platform::ProgramResult unit = platform::runProgram({"/unit"}, 10s);
    EXPECT_EQ(platform::ProgramResult::Outcome::Signalled, unit.outcome);
    EXPECT_EQ(SIGTERM, unit.value);
    EXPECT_EQ("reboot\n", readFile("/reboot-requested"));
}

// Provisions, changes what is stored, and provisions again with another description. The UID, the
// config and the system information must survive, while the altered /bin/flash must be replaced.
TEST_F(Provisioning, WhatIsThereAlreadyIsKeptButTheBoardsProgramsAreWrittenAgain) {
    std::string error;
    ASSERT_TRUE(provisionBoardRoot(board_, error)) << error;
    {
        // The unit took another UID; the operator changed the system information.
        const std::array<std::uint8_t, 8> other = {0x01, 0x0B, 0x20, 0x12, 0x34, 0x56, 0x20, 0x21};
        // The inner block closes this descriptor before the second provisioning. The seek is
        // checked because the write goes wherever the position is, and it must cover the 8 bytes
        // of the UID exactly.
        platform::UniqueFd fd(platform::open(platform::eeprom::NODE, O_WRONLY));
        ASSERT_EQ(platform::eeprom::UID_OFFSET,
                  platform::lseek(fd.get(), platform::eeprom::UID_OFFSET, SEEK_SET));
        ASSERT_EQ(8, platform::write(fd.get(), other.data(), other.size()));
    }
    std::ofstream(platform::boardPath("/etc/SysInfo.txt")) << "FLASH_SIZE=4\n";
    // Kept before the file is overwritten, as the text to expect after the second run.
    const std::string flash = readFile("/bin/flash");
    std::ofstream(platform::boardPath("/bin/flash")) << "#!/bin/sh\nexit 0\n";
    // Asks for config 777 on a root that already holds 042: the stored digits 0, 4, 2 must win.
    ASSERT_TRUE(provisionBoardRoot(describe("config = 777\nname = Other\n"), error)) << error;
    EXPECT_EQ(flash, readFile("/bin/flash")) << "the board's programs are the build's";
    EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x0B, 0x20, 0x12, 0x34, 0x56, 0x20, 0x21}),
              readEeprom(platform::eeprom::UID_OFFSET, 8));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 4, 2}),
              readEeprom(platform::eeprom::CONFIG_ID_OFFSET, 3));
    EXPECT_EQ("FLASH_SIZE=4\n", readFile("/etc/SysInfo.txt"));
}

// The debug line sets the stored switches at every start, and only those;
// without it the stored ones stay, as the unit or its client left them.
TEST_F(Provisioning, TheDebugLineSetsTheStoredSwitchesAtEveryStart) {
    namespace eeprom = platform::eeprom;
    const auto stored = [] {
        return readEeprom(eeprom::IDENTITY_OFFSET, eeprom::DEBUG_RECORD_SIZE);
    };
    // Builds the record expected: the marker in byte 0 and a 1 in the byte whose index is the
    // switch id. For {6, 18, 29} bytes 6, 18 and 29 are set and the other switch bytes are 0. Ids
    // start at 1, so none falls on the marker.
    const auto withFlags = [](std::initializer_list<int> ids) {
        std::vector<std::uint8_t> record(eeprom::DEBUG_RECORD_SIZE, 0);
        record[0] = eeprom::DEBUG_MARKER;
        for (int id : ids) record[static_cast<std::size_t>(id)] = 0x01;
        return record;
    };
    std::string error;
    ASSERT_TRUE(provisionBoardRoot(describe("debug = 6 18 29\n"), error)) << error;
    EXPECT_EQ(withFlags({6, 18, 29}), stored());
    // The new list replaces the old one: 6, 18 and 29 are off again and 4 alone is on.
    ASSERT_TRUE(provisionBoardRoot(describe("debug = 4\n"), error)) << error;
    EXPECT_EQ(withFlags({4}), stored());
    // This description has no debug line, so switch 4 stays as the run before left it.
    ASSERT_TRUE(provisionBoardRoot(board_, error)) << error;
    EXPECT_EQ(withFlags({4}), stored());
    // An empty list is not the same as no line: it turns every switch off but keeps the marker.
    ASSERT_TRUE(provisionBoardRoot(describe("debug =\n"), error)) << error;
    EXPECT_EQ(withFlags({}), stored());
    // The switches are written without touching the UID that the first run stored.
    EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x0A, 0x26, 0x00, 0x00, 0x01, 0x20, 0x20}),
              readEeprom(eeprom::UID_OFFSET, 8));
}

TEST_F(Provisioning, AStandInThatCannotBeWrittenIsReported) {
    // A folder where the clean-up command's folder belongs.
    std::ofstream(platform::boardPath("/usr")) << "not a folder";
    std::string error;
    EXPECT_FALSE(provisionBoardRoot(board_, error));
    EXPECT_NE(std::string::npos, error.find("/usr/bin/scripts/cleanup")) << error;
}

// A small board with a gap on each side: DOV-side ports 1 and 2 with a station on 1, CIP-side
// ports 129 to 131 with a computer on 129 and another unit on 130. Ports 2 and 131 exist but have
// no peer, which the tests use for refusals. The reboot action just counts.
class Host : public ::testing::Test {
protected:
    BoardHost host_{describe("dov_ports = 2\ncip_ports = 3\nhardware_revision = 7\n"
                             "data_link_fpga_revision = 9\ndov 1\ncip 129\nkel 130\n"),
                    [this] { ++reboots_; }};
    int reboots_ = 0;
};

TEST_F(Host, PeersAreCabledAndTheOtherPortsStartUnplugged) {
    const platform::DiInfo info = host_.board().diInfo();
    EXPECT_EQ(2, info.dovSidePorts);
    EXPECT_EQ(3, info.cipSidePorts);
    EXPECT_EQ(7, info.hardwareRevision);
    EXPECT_EQ(9, info.dataLinkFpgaRevision);
    for (int port : {1, 129, 130}) EXPECT_TRUE(host_.board().cable(port).present()) << port;
    for (int port : {2, 131}) EXPECT_FALSE(host_.board().cable(port).present()) << port;
    EXPECT_EQ(nullptr, host_.peer(2));
    ASSERT_NE(nullptr, host_.peer(130));
    EXPECT_EQ(UID::KEL, host_.peer(130)->uid().getType());
    EXPECT_EQ(UID::CIP, host_.peer(129)->uid().getType());
    // Each peer needs a UID of its own, as the unit tells its peers apart by it.
    EXPECT_NE(host_.peer(129)->uid(), host_.peer(130)->uid());
    // The station speaks first over its cable: the links run.
    platform::UniqueFd link(platform::open("/dev/dlout0", O_RDWR));
    // Set before the read, so a link on which nothing arrives ends the wait and fails the test
    // instead of hanging it.
    ASSERT_EQ(0, platform::ioctl(link.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, 5000L));
    std::array<std::uint8_t, 64> frame{};
    EXPECT_GT(platform::read(link.get(), frame.data(), frame.size()), 0);
    // The description gives no names, so the summary shows the ones made from kind and port.
    EXPECT_EQ(
        "2 DOV-side and 3 CIP-side ports; peers: dov 1 \"DOV 1\" cip 129 \"CIP 129\" kel 130 \"KEL "
        "130\"",
        host_.summary());
}

// Each answer is checked against the cable as well, so a command that reports a change without
// making it fails.
TEST_F(Host, PlugAndUnplugAnswerWithTheNewState) {
    EXPECT_EQ("port 129 unplugged", host_.command("unplug 129").text);
    EXPECT_FALSE(host_.board().cable(129).present());
    EXPECT_EQ("port 129 plugged", host_.command("plug 129").text);
    EXPECT_TRUE(host_.board().cable(129).present());
    // Blanks before and between the words and a carriage return at the end are ignored. Plugging a
    // port without a peer is done, not refused: the cable is present although nobody is at its far
    // end.
    const ControlAnswer nothing = host_.command("  plug   2 \r");
    EXPECT_EQ("port 2 plugged (nothing at the far end)", nothing.text);
    EXPECT_EQ(ControlAnswer::DONE, nothing.status);
    EXPECT_TRUE(host_.board().cable(2).present());
}

// A command not understood is answered with the commands there are, one
// that cannot be done with why; the status tells them apart.
TEST_F(Host, BadCommandsChangeNothing) {
    const std::string usage = std::string(" (") + BoardHost::COMMANDS + ")";
    constexpr ControlAnswer::Status BAD = ControlAnswer::BAD_COMMAND;
    constexpr ControlAnswer::Status REFUSED = ControlAnswer::REFUSED;
    struct Case {
        const char* line;
        std::string answer;
        ControlAnswer::Status status;
    };
    // The form of a command is judged before the board is looked at: "fault 129 drop 0" is a bad
    // command, while "fault 129 drop 5" is well formed and refused because port 129 leads to no
    // other unit. Port 132 is one past the last of the three CIP-side ports. Port 130 does have a
    // peer, but a unit is no computer. "Sixteen letters!" has 16 characters, one more than a name
    // may have.
    const std::vector<Case> cases = {
        {"unplug", "unknown command \"unplug\"" + usage, BAD},
        {"unplug 129 130", "unknown command \"unplug 129 130\"" + usage, BAD},
        {"plug one", "unknown command \"plug one\"" + usage, BAD},
        {"route 1", "unknown command \"route 1\"" + usage, BAD},
        {"route 1 129 alone", "unknown command \"route 1 129 alone\"" + usage, BAD},
        {"route 2 129 private", "route 2 129 private: no user station on port 2", REFUSED},
        {"events", "unknown command \"events\"" + usage, BAD},
        {"events 129", "events 129: no user station on port 129", REFUSED},
        {"pod 129", "pod 129: no user station on port 129", REFUSED},
        {"reboot", "unknown command \"reboot\"" + usage, BAD},
        {"fault 129 drop 0", "unknown command \"fault 129 drop 0\"" + usage, BAD},
        {"fault 129 melt 5", "unknown command \"fault 129 melt 5\"" + usage, BAD},
        {"fault 129 drop 5", "fault 129: no link to another unit on port 129", REFUSED},
        {"unplug 132", "no port 132 on the board", REFUSED},
        {"plug 3", "no port 3 on the board", REFUSED},
        {"route 2 129", "route 2 129: no user station on port 2", REFUSED},
        {"route 129 129", "route 129 129: no user station on port 129", REFUSED},
        {"route 1 130", "route 1 130: no computer on port 130", REFUSED},
        {"route 1 131", "route 1 131: no computer on port 131", REFUSED},
        {"pod 2", "pod 2: no user station on port 2", REFUSED},
        {"pod 1", "pod 1: no route asked for", REFUSED},
        {"unroute 1", "unroute 1: no route asked for", REFUSED},
        {"granted 129", "granted 129: no user station on port 129", REFUSED},
        {"granted 1", "granted 1: not granted", REFUSED},
        {"granted", "unknown command \"granted\"" + usage, BAD},
        {"ask 1", "unknown command \"ask 1\"" + usage, BAD},
        {"ask 1 3:129 alone", "unknown command \"ask 1 3:129 alone\"" + usage, BAD},
        {"ask 2 3:129", "ask 2 3:129: no user station on port 2", REFUSED},
        {"ask 1 130", "ask 1 130: no computer on port 130", REFUSED},
        {"ask 1 100:129", "ask 1 100:129: no unit 100", REFUSED},
        {"answer 1 2", "unknown command \"answer 1 2\"" + usage, BAD},
        {"answer 2", "answer 2: no user station on port 2", REFUSED},
        {"answer 1", "answer 1: nothing asked", REFUSED},
        {"add 1", "add 1: no route found to add", REFUSED},
        {"unlock 129", "unlock 129: no user station on port 129", REFUSED},
        {"unlock 1", "unlock 1: nothing asked", REFUSED},
        {"rename 1 129", "unknown command \"rename 1 129\"" + usage, BAD},
        {"rename 2 3:129 Build", "rename 2 3:129: no user station on port 2", REFUSED},
        {"rename 1 130 Build", "rename 1 130: no computer on port 130", REFUSED},
        {"rename 1 129 Sixteen letters!", "rename 1 129: a name has at most 15 characters",
         REFUSED},
    };
    // The cases run one after another on the same host, so "nothing asked" and "no route asked
    // for" also show that no earlier line started a request.
    for (const Case& c : cases) {
        const ControlAnswer answer = host_.command(c.line);
        EXPECT_EQ(c.answer, answer.text) << c.line;
        EXPECT_EQ(c.status, answer.status) << c.line;
    }
    // After all the cases the cables are as they were at the start, port 2 still unplugged.
    for (int port : {1, 129, 130}) EXPECT_TRUE(host_.board().cable(port).present()) << port;
    EXPECT_FALSE(host_.board().cable(2).present());
}

// In a rack the launcher numbers each unit's board, and its answers say
// which unit gave them.
TEST(NumberedHost, EveryAnswerOfARacksUnitNamesTheUnit) {
    // Makes a host of its own, since the fixture's board has no unit number and its answers carry
    // no prefix. The prefix has to appear on a result, a bad command and a refusal alike.
    BoardHost host(describe("unit = 2\ndov_ports = 1\ncip_ports = 1\n"), [] {});
    EXPECT_EQ("unit 2: matrix: nothing switched", host.command("matrix").text);
    const ControlAnswer bad = host.command("matrix 1");
    EXPECT_EQ(std::string("unit 2: unknown command \"matrix 1\" (") + BoardHost::COMMANDS + ")",
              bad.text);
    EXPECT_EQ(ControlAnswer::BAD_COMMAND, bad.status);
    EXPECT_EQ("unit 2: pod 1: no user station on port 1", host.command("pod 1").text);
}

TEST_F(Host, TheUnitsRebootRequestGoesToTheRebootAction) {
    platform::UniqueFd kel(platform::open("/dev/kel", O_WRONLY));
    ASSERT_EQ(0,
              platform::ioctl(kel.get(), platform::KEL_IOCTL_REBOOT, static_cast<void*>(nullptr)));
    // Read right after the ioctl without waiting, so the action must have run by the time the call
    // returns.
    EXPECT_EQ(1, reboots_);
}

// Parses without asking whether the message is whole, as it is used on packets the station under
// test has built.
template <class Message>
Message read(const peer::Bytes& packet) {
    return Message(WireBytes(packet.data(), static_cast<int>(packet.size())));
}

// The station without a link: what it queues is taken by hand.
class Station : public ::testing::Test {
protected:
    // Takes the queued packets up to one of the type.
    std::optional<peer::Bytes> next(std::uint32_t type) {
        while (std::optional<peer::Bytes> packet = station_.nextToSend()) {
            station_.handedOver();
            if ((*packet)[3] == type) return packet;
        }
        return std::nullopt;
    }

    const UID dov_ = BoardHost::peerUid({PeerPlacement::DOV, 1, ""});
    const UID cip_ = BoardHost::peerUid({PeerPlacement::CIP, 129, ""});
    const UID unit_ = provisionedUnitUid();
    // Declared after dov_, because members are initialized in the order of declaration and the
    // station takes its UID from there.
    StationPeer station_{dov_, UnicodeString(std::string("Desk"))};
};

TEST_F(Station, AGrantedRouteIsAddedAndTheAnswerIsThePodsReply) {
    station_.requestRoute(cip_);
    const std::optional<peer::Bytes> request = next(RouteRequest::TYPE);
    ASSERT_TRUE(request);
    const RouteRequestKel asked = read<RouteRequestKel>(*request);
    EXPECT_EQ(cip_, asked.getDestination());
    EXPECT_EQ(dov_, asked.getSource());
    // The default mode is SHARED, which is 1, and the request carries it twice, once for keyboard
    // and mouse and once for video.
    EXPECT_EQ(1u, asked.getKeymse());
    EXPECT_EQ(1u, asked.getVideo());

    // Route information about another computer is not this request's.
    station_.receive(wire(RouteInfoKel(dov_, unit_, Route(1, 130, 1, 1), 1, 1)));
    EXPECT_FALSE(next(RouteAdd::TYPE));
    EXPECT_FALSE(station_.lastAnswer().granted);
    const Route found(1, 129, 1, 1);
    station_.receive(wire(RouteInfoKel(dov_, cip_, found, 1, 1)));
    const std::optional<peer::Bytes> add = next(RouteAdd::TYPE);
    ASSERT_TRUE(add);
    EXPECT_TRUE(station_.lastAnswer().granted);
    const RouteAddKel added = read<RouteAddKel>(*add);
    EXPECT_EQ(cip_, added.getDestination());
    EXPECT_EQ(dov_, added.getSource());
    // The routes are compared by their wire bytes, so each field that is sent has to match.
    std::array<std::uint8_t, Route::WIRE_SIZE> sent{}, expected{};
    added.getRoute().getBytes(sent.data());
    found.getBytes(expected.data());
    EXPECT_EQ(expected, sent);
    // A timeout of 0 gives the present state at once: the route is added but the pod has not
    // answered.
    EXPECT_FALSE(station_.awaitRouteAnswer(0ms).podAnswered);

    // Counts because the addition came first; the station ignores a pod reply while no route was
    // added.
    station_.receive(wire(RoutePodKel(dov_, unit_, RoutePod::GRANTED_PORT1)));
    const StationPeer::RouteAnswer answer = station_.awaitRouteAnswer(1s);
    EXPECT_TRUE(answer.added);
    EXPECT_TRUE(answer.podAnswered);
    EXPECT_FALSE(answer.refused);
}

TEST_F(Station, ARefusalEndsTheRequestWithItsReason) {
    station_.requestRoute(cip_);
    // The third argument is the reason, 5, and the last the computer, which must be the one asked
    // for or the refusal is ignored.
    station_.receive(wire(RouteRefuseKel(dov_, 1, 5, dov_, cip_)));
    const StationPeer::RouteAnswer answer = station_.awaitRouteAnswer(1s);
    EXPECT_TRUE(answer.refused);
    EXPECT_EQ(5u, answer.reason);
    EXPECT_FALSE(answer.added);

    // A new request forgets the old answer.
    station_.requestRoute(cip_);
    // The wait has to run out to show this: an old refusal left in place would end it at once with
    // refused still true.
    EXPECT_FALSE(station_.awaitRouteAnswer(0ms).refused);
}

// The station removes the route it asked for last and asks for its pod,
// and gives up a request with an unlock to the unit it asked.
TEST_F(Station, ARemovalOrPodRequestIsForTheComputerLastAskedForAndGivingUpUnlocksTheUnit) {
    // Before the first request there is no computer to name, so both calls return false and
    // nothing is queued.
    EXPECT_FALSE(station_.removeRoute(unit_));
    EXPECT_FALSE(station_.requestPod());
    EXPECT_FALSE(next(RouteRemove::TYPE));
    station_.requestRoute(cip_);
    ASSERT_TRUE(station_.requestPod());
    const std::optional<peer::Bytes> pod = next(RoutePod::TYPE);
    ASSERT_TRUE(pod);
    EXPECT_EQ(cip_, read<RoutePodKel>(*pod).getDestination());
    EXPECT_EQ(dov_, read<RoutePodKel>(*pod).getSource());
    // Giving up marks the request but keeps the computer asked for, so the removal further down
    // can still name it.
    station_.giveUp(unit_);
    const std::optional<peer::Bytes> unlock = next(RouteUnlock::TYPE);
    ASSERT_TRUE(unlock);
    EXPECT_EQ(unit_, read<RouteUnlockKel>(*unlock).getDestination());

    ASSERT_TRUE(station_.removeRoute(unit_));
    const std::optional<peer::Bytes> removal = next(RouteRemove::TYPE);
    ASSERT_TRUE(removal);
    const RouteRemoveKel removed = read<RouteRemoveKel>(*removal);
    // A removal is addressed to the unit and carries station and computer as fields, whereas the
    // pod request above is addressed to the computer itself.
    EXPECT_EQ(unit_, removed.getDestination());
    EXPECT_EQ(dov_, removed.getDovUid());
    EXPECT_EQ(cip_, removed.getCipUid());
}

// Asked to hold it, the station adds the route found only when told, and
// not once the request was given up or refused.
TEST_F(Station, ARouteHeldIsAddedWhenToldAndNotAfterTheRequestEnded) {
    const Route found(1, 129, 1, 1);
    station_.requestRoute(cip_, StationPeer::SHARED, StationPeer::WHEN_TOLD);
    // The request is out but no route has come back, so there is nothing to add.
    EXPECT_FALSE(station_.addHeld());
    station_.receive(wire(RouteInfoKel(dov_, cip_, found, 1, 1)));
    EXPECT_FALSE(next(RouteAdd::TYPE));
    EXPECT_TRUE(station_.lastAnswer().held);
    EXPECT_FALSE(station_.lastAnswer().added);
    ASSERT_TRUE(station_.addHeld());
    const std::optional<peer::Bytes> add = next(RouteAdd::TYPE);
    ASSERT_TRUE(add);
    std::array<std::uint8_t, Route::WIRE_SIZE> sent{}, expected{};
    read<RouteAddKel>(*add).getRoute().getBytes(sent.data());
    found.getBytes(expected.data());
    EXPECT_EQ(expected, sent);
    EXPECT_TRUE(station_.lastAnswer().added);
    // The first call took the held route, so it cannot be added a second time.
    EXPECT_FALSE(station_.addHeld());

    // In both passes a route is held when the request ends, so the false from addHeld comes from
    // the request being given up or refused and not from a lack of a route. Each pass begins with
    // a new request, which clears the flags of the one before.
    for (const bool givenUp : {true, false}) {
        station_.requestRoute(cip_, StationPeer::SHARED, StationPeer::WHEN_TOLD);
        station_.receive(wire(RouteInfoKel(dov_, cip_, found, 1, 1)));
        if (givenUp) {
            ASSERT_TRUE(station_.giveUp(unit_));
        } else {
            station_.receive(wire(RouteRefuseKel(dov_, 1, 5, dov_, cip_)));
        }
        EXPECT_FALSE(station_.addHeld()) << givenUp;
        EXPECT_FALSE(next(RouteAdd::TYPE)) << givenUp;
    }

    // Given up before the route is found, the route found is not added.
    station_.requestRoute(cip_);
    ASSERT_TRUE(station_.giveUp(unit_));
    station_.receive(wire(RouteInfoKel(dov_, cip_, found, 1, 1)));
    EXPECT_FALSE(next(RouteAdd::TYPE));
    EXPECT_TRUE(station_.lastAnswer().givenUp);
}

// A rename goes to the unit the station is cabled to, with the name the
// station last heard for the computer; renames it hears are kept with the
// computers going on and off.
TEST_F(Station, ARenameCarriesTheNameLastHeardAndRenamesHeardAreKept) {
    const UnicodeString server(std::string("Server 1"));
    const UnicodeString build(std::string("Build"));
    const UnicodeString backup(std::string("Backup"));
    // Teaches the station the name "Server 1", which the rename below must send as the old one.
    station_.receive(wire(EventDeviceKel(dov_, EventDevice::CIP_ON, cip_, server)));
    station_.renameCip(cip_, build);
    const std::optional<peer::Bytes> sent = next(EventName::TYPE);
    ASSERT_TRUE(sent);
    const EventNameKel rename = read<EventNameKel>(*sent);
    EXPECT_EQ(UID(UID::THIS_UNIT), rename.getDestination());
    EXPECT_EQ(dov_, rename.getSource());
    EXPECT_EQ(EventName::NAME_UPDATED, rename.getEventType());
    EXPECT_EQ(cip_, rename.getDeviceUid());
    EXPECT_EQ(server, rename.getOldName());
    EXPECT_EQ(build, rename.getNewName());
    EXPECT_EQ(dov_, rename.getDovUid());

    const UID other = BoardHost::peerUid({PeerPlacement::DOV, 2, ""});
    station_.receive(wire(
        EventNameKel(dov_, EventName::NAME_UPDATED, cip_, build, backup, other, UnicodeString())));
    // An event of type 32 is no rename, so it leaves no line and its new name is not kept. Were it
    // taken, the last rename would send "Server 1" as the old name instead of "Backup".
    station_.receive(wire(EventNameKel(dov_, 32, cip_, backup, server, other, UnicodeString())));
    std::ostringstream heard;
    // Joined with a separator, so one comparison covers the text, the order and the number of
    // events. The station's own rename to "Build" is not among them, as it was sent and not heard.
    for (const std::string& event : station_.takeCipEvents()) heard << event << '|';
    std::ostringstream expected;
    expected << "CIP ON " << cip_ << "|NAME " << cip_ << " Backup|";
    EXPECT_EQ(expected.str(), heard.str());
    // The names known for the computer went from "Server 1" to "Build" by the station's own rename
    // and to "Backup" by the one heard, which is now the old name.
    station_.renameCip(cip_, server);
    const std::optional<peer::Bytes> again = next(EventName::TYPE);
    ASSERT_TRUE(again);
    EXPECT_EQ(backup, read<EventNameKel>(*again).getOldName());
}

// Plugged in, the station pings until the unit pings back: the unit takes no
// notice of a port its scanner has not seen yet.
TEST_F(Station, PluggedInItPingsAgainUntilTheUnitPingsBack) {
    // Looks every 10 ms until the deadline, because the pings are queued by the station's own
    // thread at times the test does not control.
    auto pingWithin = [this](std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (next(DevicePing::TYPE)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // Taken first, or it would pass for the ping that plugging in must cause.
    ASSERT_TRUE(next(DevicePing::TYPE)) << "the first ping, when it was made";
    station_.cabled();
    EXPECT_TRUE(pingWithin(StationPeer::PING_AGAIN));
    // The second ping is due 500 ms after the first; a window of 1500 ms leaves room for a slow
    // machine.
    EXPECT_TRUE(pingWithin(3 * StationPeer::PING_AGAIN)) << "again, while the unit is silent";
    // The station's own ping serves as the unit's, since the station goes by the packet's type to
    // stop pinging.
    station_.receive(station_.ping());
    // Takes away a ping that may have been queued before the reply; what follows must then be
    // silence for 1500 ms, three times the usual gap.
    next(DevicePing::TYPE);
    EXPECT_FALSE(pingWithin(3 * StationPeer::PING_AGAIN)) << "the unit pinged back";
}

// Each unit of a rack gives itself and its peers serial numbers of its own.
TEST(RackIdentities, UnitsAndTheirPeersGetSerialNumbersOfTheirOwn) {
    // Unit 1 is the default, so a board without a rack and the first unit of a rack have the same
    // UIDs.
    EXPECT_EQ(provisionedUnitUid(), provisionedUnitUid(1));
    // The serial number is written with its decimal digits as hex digits, so unit 12 gives 0x12
    // and not 0x0C. The year counts from 1988: 2026 gives 38, which is the 0x26 found in the
    // EEPROM above.
    EXPECT_EQ(UID(0x01, 10, 2026 - 1988, 0x00, 0x00, 0x12, UID::KEL, 0x20), provisionedUnitUid(12));
    EXPECT_EQ(BoardHost::peerUid({PeerPlacement::CIP, 129, ""}),
              BoardHost::peerUid({PeerPlacement::CIP, 129, ""}, 1));
    // The same port on two units must give two UIDs, or the computers of a rack could not be told
    // apart.
    EXPECT_NE(BoardHost::peerUid({PeerPlacement::CIP, 129, ""}, 1),
              BoardHost::peerUid({PeerPlacement::CIP, 129, ""}, 3));
    // The three serial bytes read as the digits 102129 and end in the port number, 129.
    EXPECT_EQ(BoardHost::peerUid({PeerPlacement::CIP, 129, ""}, 3),
              UID(0x01, 10, 2026 - 1988, 0x10, 0x21, 0x29, UID::CIP, 0x10));
}

}  // namespace
}  // namespace sim::run
