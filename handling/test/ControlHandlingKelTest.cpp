/*
 * Sends control, status, system and login messages through the handling and compares the replies
 * byte by byte with expected packets built here. The fixture gives every test its own flash,
 * store, board root and installed handling, while FactoryFixture supplies the unit, its devices
 * and the recording queue. Most tests call from() with a sender and a port, check the returned 1
 * or 0, then take what was queued. Side effects are read elsewhere: clean-up runs from a file, log
 * lines from captured output, a reboot from the simulated board.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FactoryFixture.h"
#include "dezedu/Control.h"
#include "dezedu/DevicePing.h"
#include "dezedu/InterfaceAddress.h"
#include "dezedu/LinkReport.h"
#include "dezedu/StatusRequest.h"
#include "dezedu/System.h"
#include "dezedu/SystemDiscovery.h"
#include "dezedu/SystemInfo.h"
#include "dezedu/SystemLogin.h"
#include "dezedu/SystemUser.h"
#include "handling/ControlHandlingKel.h"
#include "sim/board/Board.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"
#include "sim/fixtures/dezedu/UnicodeText.h"
#include "sim/fixtures/store/FakeFlash.h"
#include "store/PersistDB.h"
#include "store/UserRecord.h"

namespace keltest {
namespace {

using namespace std::chrono_literals;
using Sent = sim::RecordingQueue::Sent;

const UID msa = uid(UID::MSA, 9);

UnicodeString name(const char* text) {
    return sim::unicodeText(text);
}

// Gives the full fixed-size wire form, so a comparison also covers the bytes after a short name.
Bytes wire(const UnicodeString& text) {
    Bytes bytes(UnicodeString::WIRE_SIZE);
    text.getBytes(bytes.data());
    return bytes;
}

// The caller must keep from + count within the size; nothing is checked here.
Bytes part(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// The interface address as the network layer would report it.
class FixedAddress : public InterfaceAddress {
public:
    // The object installs itself on construction and uninstalls on destruction, so it has to stay
    // in scope for as long as a query may ask for the address.
    explicit FixedAddress(std::array<std::uint8_t, 4> address) : address_(address) {
        install(this);
    }
    ~FixedAddress() override { install(nullptr); }
    void getIpAddress(std::uint8_t* out) override {
        // Writes four bytes, so out must have room for them.
        std::copy(address_.begin(), address_.end(), out);
    }

private:
    std::array<std::uint8_t, 4> address_;
};

// The handling installed as start-up installs it, over a store of its own in
// memory and a board root of its own (where the clean-up program lives), on
// the small unit of the factory tests.
class ControlHandlingKelTest : public FactoryTest {
protected:
    // Builds the reply expected from this unit: self is the source, and the purpose sits in byte
    // 20, right after the header.
    static Bytes control(const UID& to, std::uint32_t purpose) {
        Bytes bytes = addressed(Control::TYPE, Control::STREAM_SIZE, to, self);
        bytes[20] = static_cast<std::uint8_t>(purpose);
        return bytes;
    }
    static Bytes systemResult(const UID& to, std::uint32_t purpose) {
        Bytes bytes = addressed(SystemResult::TYPE, SystemResult::STREAM_SIZE, to, self);
        bytes[20] = static_cast<std::uint8_t>(purpose);
        // The result byte; 1 stands for true.
        bytes[21] = 1;
        return bytes;
    }

    // The stand-in clean-up program: records each run, then does what `then` says.
    void cleanupScript(const std::string& then) {
        // The run is noted before `then` executes, so a script that fails or is killed still
        // counts. Mode 0755 makes the file executable.
        root_.writeFile(ControlHandlingKel::CLEANUP_PROGRAM,
                        "#!/bin/sh\necho run >> " + runsFile() + "\n" + then + "\n", 0755);
    }
    int cleanupRuns() const {
        std::ifstream in(runsFile());
        int runs = 0;
        // One line stands for one run. If the program never ran, the file cannot be opened, the
        // loop ends at once and the count is 0.
        for (std::string line; std::getline(in, line);) ++runs;
        return runs;
    }
    std::string runsFile() const { return root_.path() + "/cleanup-runs"; }

    // The order of these members matters: the store works on the flash and the handling on the
    // store, so each must be built after what it uses. Destruction runs in reverse, so the
    // installation ends before the handling it points to.
    sim::TempBoardRoot root_;
    sim::FakeFlash flash_;
    PersistDB store_{flash_};
    ControlHandlingKel handling_{store_};
    sim::ScopedInstall<ControlMessageHandling> installed_{handling_};
};

TEST_F(ControlHandlingKelTest, ControlRequestsAreAnsweredByPurposeToTheirSource) {
    struct Case {
        std::uint32_t purpose;
        int reply;  // -1: none
    };
    // Only the three requests at the top draw a reply. The values that the unit itself sends as
    // replies, and the unknown values 0 and 255, must return 0 and send nothing, so that a reply
    // is never answered with another.
    const Case cases[] = {
        {Control::STOP_FTP_SERVER, Control::FTP_STOPPED},
        {Control::ENCRYPTION_ENABLE, Control::ENCRYPTION_ENABLED},
        {Control::ENCRYPTION_DISABLE, Control::ENCRYPTION_DISABLED},
        {Control::KEEP_QUIET, -1},
        {Control::UPGRADE_FIRMWARE, -1},
        {Control::FTP_STARTED, -1},
        {Control::FTP_STOPPED, -1},
        {Control::ENCRYPTION_ENABLED, -1},
        {Control::ENCRYPTION_DISABLED, -1},
        {0, -1},
        {255, -1},
    };
    // A working program is put in place so that an unwanted run would leave a trace for the count
    // at the end.
    cleanupScript("exit 0");
    for (const Case& c : cases) {
        for (const auto& [asker, port] : {std::pair{msa, 121}, std::pair{dovA, 1}}) {
            const int result = from(asker, port, ControlKel(self, c.purpose));
            if (c.reply < 0) {
                EXPECT_EQ(0, result) << c.purpose;
                EXPECT_TRUE(takeSent().empty()) << c.purpose;
            } else {
                EXPECT_EQ(1, result) << c.purpose;
                // The reply must go back to the asker's UID on the port the request came in on,
                // over the network as well as over a device port.
                EXPECT_EQ(control(asker, static_cast<std::uint32_t>(c.reply)), onlyReply(port))
                    << c.purpose;
            }
        }
    }
    EXPECT_EQ(0, cleanupRuns()) << "only START FTP SERVER runs the clean-up program";
}

TEST_F(ControlHandlingKelTest, StartFtpServerRunsTheCleanupProgramOnceThenAnswers) {
    cleanupScript("exit 0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, from(msa, 120, ControlKel(self, Control::START_FTP_SERVER)));
    // A successful clean-up writes no log line.
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("clean-up"));
    EXPECT_EQ(1, cleanupRuns());
    EXPECT_EQ(control(msa, Control::FTP_STARTED), onlyReply(120));
}

TEST_F(ControlHandlingKelTest, AFailedCleanupIsLoggedAndStillAnswered) {
    struct Case {
        const char* script;  // null: no program
        std::chrono::milliseconds limit;
        const char* line;
    };
    // The row without a program has to come first: the later rows write the script into the same
    // board root, where it stays.
    const Case cases[] = {
        {nullptr, ControlHandlingKel::CLEANUP_LIMIT,
         " could not be run: No such file or directory"},
        {"exit 3", ControlHandlingKel::CLEANUP_LIMIT, " failed with exit status 3"},
        {"kill -KILL $$", ControlHandlingKel::CLEANUP_LIMIT, " was ended by signal 9"},
        {"sleep 30", 300ms, " did not end within 300 ms and was killed"},
    };
    for (const Case& c : cases) {
        if (c.script != nullptr) cleanupScript(c.script);
        // A second handling with the row's own time limit takes the place of the fixture's one.
        ControlHandlingKel limited(store_, c.limit);
        ControlMessageHandling::install(&limited);
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(1, from(msa, 121, ControlKel(self, Control::START_FTP_SERVER))) << c.line;
        // The last script sleeps for 30 s under a limit of 300 ms. Ending within 20 s shows that
        // the handling did not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.line;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find(text("ControlKel::process() - clean-up ",
                                                   ControlHandlingKel::CLEANUP_PROGRAM, c.line)))
            << out;
        EXPECT_EQ(control(msa, Control::FTP_STARTED), onlyReply(121)) << c.line;
        // The fixture's handling is put back before `limited` goes out of scope, or the installed
        // pointer would be left dangling. The checks above are EXPECTs, so a failed one does not
        // skip this step.
        ControlMessageHandling::install(&handling_);
    }
    // Four rows, but the first has no program to run, which leaves 3. The killed script counts
    // because it noted its run first.
    EXPECT_EQ(3, cleanupRuns());
}

TEST_F(ControlHandlingKelTest, BothResetsRebootTheBoardWithoutAReply) {
    for (std::uint32_t purpose : {Control::SOFTWARE_RESET, Control::WATCHDOG_NO_RESET}) {
        // A new board for each purpose, so the second reset cannot pass on the request left by the
        // first.
        sim::Board board(1, 1);
        EXPECT_EQ(1, from(msa, 121, ControlKel(self, purpose))) << purpose;
        EXPECT_TRUE(board.rebootRequested()) << purpose;
        EXPECT_TRUE(takeSent().empty()) << purpose;
    }
}

TEST_F(ControlHandlingKelTest, ARebootTheUnitControlNodeRefusesFailsWithItsLine) {
    struct Case {
        bool node;  // a plain file where the node should be: the request is refused
        const char* line;
    };
    // Again the order counts: without the node the open fails, and once the plain file is written
    // the open succeeds and the ioctl fails instead.
    for (const Case c : {Case{false, "KelApp::rebootSystem  -  open: No such file or directory"},
                         Case{true, "KelApp::rebootSystem  - ioctl: "}}) {
        if (c.node) root_.writeFile("/dev/kel", "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, from(msa, 121, ControlKel(self, Control::SOFTWARE_RESET))) << c.line;
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(c.line)) << c.line;
        EXPECT_TRUE(takeSent().empty()) << c.line;
    }
}

TEST_F(ControlHandlingKelTest, TheLinkReportGoesToTheManagementSoftwareOnly) {
    const auto reportPorts = [](const Bytes& report) {
        std::vector<int> ports;
        // Steps over the entries after the header; the first byte of each is its port number.
        for (std::size_t at = UidPacket::HEADER_SIZE; at < report.size(); at += Link::WIRE_SIZE) {
            ports.push_back(report[at]);
        }
        return ports;
    };
    EXPECT_EQ(1, from(msa, 121, StatusRequestKel(self)));
    Bytes report = onlyReply(121);
    // A 20 byte header and seven links of 12 bytes make 104.
    ASSERT_EQ(20u + 7 * 12, report.size());
    EXPECT_EQ(KelReportNet::TYPE, report[3]);
    // Compares bytes 4 to 19 only, the two UIDs. The bytes before them hold the type and length,
    // which differ from those of the bare header built here.
    EXPECT_EQ(part(addressed(0, 20, msa, self), 4, 16), part(report, 4, 16));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 129, 130, 131}), reportPorts(report));

    disconnectUnits();
    EXPECT_EQ(1, from(msa, 120, StatusRequestKel(self)));
    report = onlyReply(120);
    // With the units gone three links remain: 20 + 3 * 12 is 56.
    EXPECT_EQ(56u, report.size());
    EXPECT_EQ((std::vector<int>{1, 2, 129}), reportPorts(report));

    // Other askers get the result 1 but no report, so the missing packet is the only sign of the
    // refusal.
    for (const auto& [asker, port] : {std::pair{kelUp1, 3}, std::pair{dovA, 1}}) {
        EXPECT_EQ(1, from(asker, port, StatusRequestKel(self)));
        EXPECT_TRUE(takeSent().empty()) << port;
    }
}

TEST_F(ControlHandlingKelTest, SystemInfoIsAnsweredWithTheUnitsNameAndBlockWhateverTheAction) {
    std::array<std::uint8_t, SystemInfo::BLOCK_SIZE> block{};
    // Neighbouring bytes differ, so a block copied with an offset would not match.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
    identity_.setSystemInfo(block.data());
    identity_.setName(name("kel seven"));

    Bytes expected = addressed(SystemInfo::TYPE, SystemInfo::STREAM_SIZE, msa, self);
    const Bytes unitName = wire(name("kel seven"));
    // The name starts at byte 20, right after the header, and the block at byte 50.
    std::copy(unitName.begin(), unitName.end(), expected.begin() + 20);
    std::copy(block.begin(), block.end(), expected.begin() + 50);
    for (std::uint32_t action : {0u, 1u, 2u, 3u, 255u}) {
        EXPECT_EQ(1, from(msa, 121, SystemKel(self, action, System::INFO))) << action;
        EXPECT_EQ(expected, onlyReply(121)) << action;
    }
    // Other purposes count as handled, yet nothing is sent for them.
    for (std::uint32_t purpose : {0u, 1u, 11u, 13u, 255u}) {
        EXPECT_EQ(1, from(msa, 121, SystemKel(self, 1, purpose))) << purpose;
        EXPECT_TRUE(takeSent().empty()) << purpose;
    }
}

TEST_F(ControlHandlingKelTest, ALoginIsAnsweredWithTheStoresResultAndTheQueriedName) {
    ASSERT_EQ(1, store_.createUser(name("anne"), name("pw1"), UserRecord::USER));
    ASSERT_EQ(1, store_.createUser(name("boss"), name("pw2"), UserRecord::ADMIN));
    struct Case {
        const char* user;
        const char* password;
        std::uint8_t result;
    };
    // The result byte tells the outcomes apart: 0 for a user, 1 for an administrator, 2 for a
    // wrong password and 4 for a name the store does not hold.
    const Case cases[] = {
        {"anne", "pw1", 0},
        {"boss", "pw2", 1},
        {"anne", "pw2", 2},
        {"nobody", "pw1", 4},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, from(dovA, 1, SystemLoginQueryKel(self, name(c.user), name(c.password))));
        // Port 1 has a link, so no ping may follow the login.
        EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStdout().find("another ping"));
        Bytes expected =
            addressed(SystemLoginResponse::TYPE, SystemLoginResponse::STREAM_SIZE, dovA, self);
        const Bytes user = wire(name(c.user));
        // The reply repeats the name that was asked for, even when no such user exists; the result
        // follows it at byte 50.
        std::copy(user.begin(), user.end(), expected.begin() + 20);
        expected[50] = c.result;
        EXPECT_EQ(expected, onlyReply(1)) << c.user << " " << c.password;
    }
}

TEST_F(ControlHandlingKelTest, ALoginOnAPortWithoutALinkIsFollowedByAPing) {
    // 132 is a port of the unit with no link in this set-up, 121 a network port. Neither appears
    // among the ports of the link report.
    for (int port : {132, 121}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, from(msa, port, SystemLoginQueryKel(self, name("x"), name("y"))));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                         " Sending another ping to Logging in Device \n"));
        const std::vector<Sent> sent = takeSent();
        // The order is fixed: first the login response, then the ping, both on the asker's port.
        // The result is 4 because the store holds no users in this test.
        ASSERT_EQ(2u, sent.size()) << port;
        EXPECT_EQ(port, sent[0].port);
        EXPECT_EQ(SystemLoginResponse::TYPE, sent[0].bytes[3]);
        EXPECT_EQ(4, sent[0].bytes[50]);
        EXPECT_EQ(port, sent[1].port);
        // Byte 2 is the length byte, 1 for a 4 byte ping since the size is that byte plus 3; byte
        // 3 is the type.
        EXPECT_EQ((Bytes{1, DevicePing::TYPE}), part(sent[1].bytes, 2, 2));
    }
}

TEST_F(ControlHandlingKelTest, TheDiscoveryQueryIsAnsweredWithTheAddressAndTheTcpPort) {
    FixedAddress address({10, 77, 0, 1});
    EXPECT_EQ(1, from(msa, 120, SystemDiscoveryKel(self, SystemDiscovery::MSA_QUERY, nullptr, 0)));
    Bytes expected = addressed(SystemDiscovery::TYPE, SystemDiscovery::STREAM_SIZE, msa, self);
    // After the purpose come the four address bytes and the port, high byte first: 0x26 0x06 is
    // 0x2606, or 9734.
    const Bytes tail = {SystemDiscovery::KEL_RESPONSE, 10, 77, 0, 1, 0x26, 0x06};
    std::copy(tail.begin(), tail.end(), expected.begin() + 20);
    EXPECT_EQ(expected, onlyReply(120));

    // Any purpose but the query returns 0 and stays unanswered.
    for (std::uint32_t purpose : {0u, 2u, 3u, 255u}) {
        EXPECT_EQ(0, from(msa, 120, SystemDiscoveryKel(self, purpose, nullptr, 0))) << purpose;
        EXPECT_TRUE(takeSent().empty()) << purpose;
    }
}

TEST_F(ControlHandlingKelTest, DismissalsAreAlwaysAnsweredTrue) {
    struct Case {
        std::function<int()> send;
        std::uint32_t purpose;
    };
    // No user is created in this test, so the result is true even though the store knows neither
    // name.
    const Case cases[] = {
        {[] { return from(msa, 121, SystemDismissUserKel(self, name("anne"), name("boss"))); },
         System::DISMISS_USER},
        {[] { return from(msa, 121, SystemDismissServerKel(self, cipA, name("boss"))); },
         System::DISMISS_SERVER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, c.send()) << c.purpose;
        EXPECT_EQ(systemResult(msa, c.purpose), onlyReply(121)) << c.purpose;
    }
}

}  // namespace
}  // namespace keltest
