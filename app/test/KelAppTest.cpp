/*
 * Exercises KelApp against a simulated board and an EEPROM image kept as a file under a temporary
 * root. The EEPROM tests write an image, call KelApp and compare its values or the whole file
 * afterwards, so stray writes show up. KelApp::instance() is shared by the tests in a process and
 * keeps its values between them, so a test that checks for unchanged values sets known ones first.
 * Failure lines are looked for in the captured standard output.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/KelApp.h"
#include "dezedu/Configure.h"
#include "dezedu/UnitIdentity.h"
#include "diag/Debug.h"
#include "sim/board/Board.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/dezedu/ScopedInstall.h"

namespace {

// Large enough for the whole identity record, whose last byte is 2020.
constexpr int EEPROM_SIZE = 2048;

// An EEPROM image under a fresh board root.
class KelAppEeprom : public ::testing::Test {
protected:
    void writeEeprom(const std::string& image) { root_.writeFile("/dev/i2c1a", image); }
    // Read in binary and in full, so a change of the file's length is noticed as well.
    std::string eeprom() const {
        std::ifstream in(root_.path() + "/dev/i2c1a", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string blank(char fill) { return std::string(EEPROM_SIZE, fill); }

    sim::TempBoardRoot root_;
};

TEST(KelAppDeviceInfo, PortCountsComeFromTheLowBytesOfTheRecord) {
    sim::Board board(0, 0);
    platform::DiInfo info{};
    info.cipSidePorts = 0x140;  // only the low byte counts
    info.dovSidePorts = 16;
    info.hardwareRevision = 5;
    board.setDiInfo(info);

    platform::DiInfo read{};
    ASSERT_EQ(1, KelApp::instance().readDeviceInfo(read));
    // The caller's record keeps the full 0x140, while the stored count is 0x140 & 0xFF = 0x40, or
    // 64.
    EXPECT_EQ(16, KelApp::instance().getNumDovSidePorts());
    EXPECT_EQ(64, KelApp::instance().getNumCipSidePorts());
    EXPECT_EQ(0x140, read.cipSidePorts);
    EXPECT_EQ(5, read.hardwareRevision);
}

TEST(KelAppDeviceInfo, MissingNodeOrFailedRequestFails) {
    // Known counts that neither failure below may replace; the second board would report 4 and 8.
    KelApp::instance().setPortCounts(3, 5);
    testing::internal::CaptureStdout();
    platform::DiInfo info{};
    // No board exists yet, so opening the node fails. The board in the block below provides the
    // node, and there it is the request that fails.
    EXPECT_EQ(0, KelApp::instance().readDeviceInfo(info));
    {
        sim::Board board(4, 8);
        board.failNextDiRequest();
        EXPECT_EQ(0, KelApp::instance().readDeviceInfo(info));
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("KelApp::init  -  Failed to open the device information driver"));
    EXPECT_NE(std::string::npos,
              out.find("KelApp::init  -  Failed to read the type and port information"));
    EXPECT_EQ(3, KelApp::instance().getNumDovSidePorts()) << "counts taken from a failed read";
    EXPECT_EQ(5, KelApp::instance().getNumCipSidePorts()) << "counts taken from a failed read";
}

TEST_F(KelAppEeprom, IdentityIsReadAndMarkedSwitchesRestored) {
    std::string image = blank('\0');
    // The record starts at 1948 with its marker, and the flag of switch n is at 1948 + n.
    image[1948] = static_cast<char>(0xEE);
    image[1948 + 5] = 1;
    image[1948 + 18] = 1;
    const unsigned char uid[8] = {1, 2, 3, 4, 5, 6, 0x20, 8};
    // The UID follows the marker and the 29 flags: 1948 + 30 = 1978.
    image.replace(1978, 8, reinterpret_cast<const char*>(uid), 8);
    // The name starts at 1986 with two bytes a character, high byte first, so the letters fall on
    // odd positions and the zeros between them are the high bytes.
    image[1987] = 'K';
    image[1989] = 'E';
    image[1991] = 'L';
    image[2018] = 0x12;
    image[2019] = 0x34;
    image[2020] = 0x56;
    writeEeprom(image);

    testing::internal::CaptureStdout();
    std::uint8_t stored[8] = {};
    ASSERT_EQ(1, KelApp::instance().readIdentity(stored));
    std::string out = testing::internal::GetCapturedStdout();

    KelApp& app = KelApp::instance();
    EXPECT_EQ(UID(1, 2, 3, 4, 5, 6, UID::KEL, 8), app.getSystemUid());
    EXPECT_EQ(0, std::memcmp(uid, stored, sizeof stored));
    EXPECT_EQ(UnicodeString(std::string("KEL")), app.getSystemName());
    std::uint8_t config[3];
    app.getConfigId(config);
    EXPECT_EQ(0x12, config[0]);
    EXPECT_EQ(0x56, config[2]);
    EXPECT_TRUE(Debug::instance().isSet(5));
    EXPECT_TRUE(Debug::instance().isSet(18));
    EXPECT_NE(std::string::npos, out.find("About to set Debug 0x5\n"));
    // Ids are logged in hexadecimal, so switch 18 appears as 0x12.
    EXPECT_NE(std::string::npos, out.find("About to set Debug 0x12\n"));
    // A record with its marker is just read; nothing is written back.
    EXPECT_EQ(image, eeprom());
}

TEST_F(KelAppEeprom, InstalledTheRecordIsTheIdentityTheMessagesCarry) {
    std::string image = blank('\0');
    const unsigned char uid[8] = {1, 2, 3, 4, 5, 6, 0x20, 8};
    image.replace(1978, 8, reinterpret_cast<const char*>(uid), 8);
    writeEeprom(image);
    const UID msa(1, 0, 0, 0, 0, 1, 0x70, 0);
    std::uint8_t stored[8] = {};
    ASSERT_EQ(1, KelApp::instance().readIdentity(stored));
    // Reading the record is not enough: until KelApp is installed as the UnitIdentity, messages
    // carry a default UID as their source.
    EXPECT_EQ(UID(), ConfigureKel(msa, Configure::GET, Configure::NAME).getSource())
        << "not installed yet";

    const sim::ScopedInstall<UnitIdentity> identity(KelApp::instance());
    EXPECT_EQ(UID(1, 2, 3, 4, 5, 6, UID::KEL, 8),
              ConfigureKel(msa, Configure::GET, Configure::NAME).getSource());
    const UID renamed(9, 8, 7, 6, 5, 4, UID::KEL, 2);
    ASSERT_EQ(1, KelApp::instance().setSystemUID(renamed));
    // The source is looked up when the message is built, so a UID set later is used without
    // installing again.
    EXPECT_EQ(renamed, ConfigureKel(msa, Configure::GET, Configure::NAME).getSource());
    // The image holds zeros where the name belongs, which read as an empty name.
    EXPECT_EQ(UnicodeString(), UnitIdentity::systemName());
}

TEST_F(KelAppEeprom, RecordWithoutMarkerIsClearedAndSetsNoSwitch) {
    // 0xFF is not the marker 0xEE, so these flag bytes must not count although they are all
    // nonzero.
    writeEeprom(blank(static_cast<char>(0xFF)));
    std::uint8_t stored[8] = {};
    ASSERT_EQ(1, KelApp::instance().readIdentity(stored));
    std::string image = eeprom();
    // Bytes 1948 to 1977, the marker and the 29 flags, are cleared; 1978 is the first UID byte and
    // has to survive.
    EXPECT_EQ(std::string(30, '\0'), image.substr(1948, 30));
    EXPECT_EQ(static_cast<char>(0xFF), image[1978]);
    // Debug::instance() is shared between tests, so this checks an id that no other test here
    // sets.
    EXPECT_FALSE(Debug::instance().isSet(4));
}

TEST_F(KelAppEeprom, MissingEepromEndsTheIdentityRead) {
    testing::internal::CaptureStdout();
    // No image was written, so the node does not exist and the open fails.
    std::uint8_t stored[8] = {};
    EXPECT_EQ(0, KelApp::instance().readIdentity(stored));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "KelApp::init  -  failed to open the i2c eeprom driver"));
}

TEST_F(KelAppEeprom, ShortReadEndsTheIdentityReadAndTakesNothingOfIt) {
    // What a whole record gave before.
    std::string whole = blank('\0');
    const unsigned char before[8] = {1, 1, 1, 1, 1, 1, 0x20, 1};
    whole.replace(1978, 8, reinterpret_cast<const char*>(before), 8);
    writeEeprom(whole);
    std::uint8_t stored[8] = {};
    ASSERT_EQ(1, KelApp::instance().readIdentity(stored));

    // The record runs to byte 2020; this EEPROM ends 20 bytes into its name.
    std::string image = blank('\0');
    const unsigned char uid[8] = {1, 2, 3, 4, 5, 6, 0x20, 8};
    image.replace(1978, 8, reinterpret_cast<const char*>(uid), 8);
    // The name starts at 1986, so 2006 bytes hold 20 of its bytes and the complete new UID. That
    // UID must still be refused, because the record as a whole is short.
    writeEeprom(image.substr(0, 2006));

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, KelApp::instance().readIdentity(stored));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "KelApp::init  -  failed to read from the i2c eeprom driver"));
    // The UID from the earlier whole record is still in force, not the one in the cut image.
    EXPECT_EQ(UID(before), KelApp::instance().getSystemUid());
    EXPECT_EQ(image.substr(0, 2006), eeprom()) << "no switch record written back";
}

TEST_F(KelAppEeprom, StoringASwitchTouchesOnlyMarkerAndItsFlag) {
    // The fill is neither zero, the marker nor a set flag, so a write to any wrong byte changes
    // the image.
    std::string image = blank('\x33');
    writeEeprom(image);
    ASSERT_EQ(1, KelApp::instance().storeDebugSwitch(7));
    image[1948] = static_cast<char>(0xEE);
    // Switch 7 has its flag at 1948 + 7 = 1955.
    image[1955] = 1;
    EXPECT_EQ(image, eeprom());

    // Id 0 clears the marker and all 29 flags, 30 bytes in total, and leaves the UID from 1978 on.
    ASSERT_EQ(1, KelApp::instance().storeDebugSwitch(0));
    image.replace(1948, 30, std::string(30, '\0'));
    EXPECT_EQ(image, eeprom());
}

TEST_F(KelAppEeprom, SwitchIdsOutsideTheRecordAreRefused) {
    std::string image = blank('\x33');
    writeEeprom(image);
    // Id 30 would land on 1978, the first byte of the UID, and id -1 on 1947, just before the
    // record.
    EXPECT_EQ(0, KelApp::instance().storeDebugSwitch(30));
    EXPECT_EQ(0, KelApp::instance().storeDebugSwitch(-1));
    EXPECT_EQ(image, eeprom());
}

TEST_F(KelAppEeprom, SettersWriteTheWireFormAndKeepTheValueAfterAFailure) {
    std::string image = blank('\x33');
    writeEeprom(image);
    UnicodeString name(std::string("ABCD"));
    ASSERT_EQ(1, KelApp::instance().setSystemName(name));
    UID uid(9, 8, 7, 6, 5, 4, UID::KEL, 2);
    ASSERT_EQ(1, KelApp::instance().setSystemUID(uid));
    // The lengths are given because the text contains zero bytes, which would otherwise end it.
    // Four letters take 8 bytes and 22 zeros fill the 30 bytes of the wire form.
    std::string expectedName = std::string("\0A\0B\0C\0D", 8) + std::string(22, '\0');
    image.replace(1986, 30, expectedName);
    image.replace(1978, 8, std::string("\x09\x08\x07\x06\x05\x04\x20\x02", 8));
    EXPECT_EQ(image, eeprom());

    // Without the node the next setter cannot open the EEPROM, so it returns 0.
    std::remove((root_.path() + "/dev/i2c1a").c_str());
    testing::internal::CaptureStdout();
    UnicodeString other(std::string("XY"));
    EXPECT_EQ(0, KelApp::instance().setSystemName(other));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(
                  "KelApp::setSystemName  -  failed to open the i2c eeprom driver"));
    // The name in memory is changed before the EEPROM is tried, so the new one is in use despite
    // the failure.
    EXPECT_EQ(other, KelApp::instance().getSystemName());
}

// The communications thread sets the UID and the name while other threads
// build messages from them: every read gives a whole value, one that was set.
TEST_F(KelAppEeprom, TheIdentityIsReadWholeWhileItIsSet) {
    writeEeprom(blank('\0'));
    const UID uids[2] = {UID(1, 2, 3, 4, 5, 6, UID::KEL, 8), UID(9, 8, 7, 6, 5, 4, UID::KEL, 2)};
    // The UIDs differ in every byte but the seventh and the names are 15 letters and 1 letter
    // long, so a mixture of old and new matches neither.
    const UnicodeString names[2] = {UnicodeString(std::string("FIFTEEN-LETTERS")),
                                    UnicodeString(std::string("B"))};
    KelApp& app = KelApp::instance();
    // Both values are set before the thread starts; otherwise the first reads could return what an
    // earlier test left and be counted as torn.
    ASSERT_EQ(1, app.setSystemUID(uids[0]));
    ASSERT_EQ(1, app.setSystemName(names[0]));
    const sim::ScopedInstall<UnitIdentity> identity(app);

    std::atomic<bool> done{false};
    std::thread communications([&] {
        for (int i = 1; i <= 300; ++i) {
            // Odd rounds set the second pair and even rounds the first, so each call changes the
            // value.
            app.setSystemUID(uids[i % 2]);
            app.setSystemName(names[i % 2]);
        }
        done.store(true);
    });
    int torn = 0;
    while (!done.load()) {
        const UID uid = UnitIdentity::systemUid();
        const UnicodeString name = UnitIdentity::systemName();
        // The UID and the name are checked separately: they are set under separate locks of the
        // mutex, so a new UID beside an old name is allowed.
        if (!(uid == uids[0] || uid == uids[1]) || !(name == names[0] || name == names[1])) ++torn;
    }
    // The thread uses locals of this test by reference, so it has to end before they do.
    communications.join();
    EXPECT_EQ(0, torn);
}

}  // namespace

namespace {

TEST(KelAppUnitControl, LinkCommunicationsAndRebootGoToTheUnitControlNode) {
    // No board exists yet, so the node cannot be opened.
    EXPECT_EQ(0, KelApp::instance().setALIComms(0, 0)) << "no node";
    sim::Board board(1, 1);
    ASSERT_EQ(1, KelApp::instance().setALIComms(0, 0));
    EXPECT_FALSE(board.cipCommsOn());
    EXPECT_FALSE(board.dovCommsOn());
    // With `on` set, a dovSide of 0 selects the CIP side and must leave the DOV side off.
    ASSERT_EQ(1, KelApp::instance().setALIComms(1, 0));
    EXPECT_TRUE(board.cipCommsOn());
    EXPECT_FALSE(board.dovCommsOn());
    ASSERT_EQ(1, KelApp::instance().setALIComms(1, 1));
    EXPECT_TRUE(board.dovCommsOn());
    // Checked before the reboot call, to show that the link requests did not ask for one.
    EXPECT_FALSE(board.rebootRequested());
    ASSERT_EQ(1, KelApp::instance().rebootSystem());
    EXPECT_TRUE(board.rebootRequested());
}

}  // namespace
