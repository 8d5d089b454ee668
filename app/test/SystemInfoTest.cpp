/*
 * Checks the path from the text of /etc/SysInfo.txt to the block that KelApp hands out. readFile()
 * puts a text in a temporary board root and has SystemInfoData turn it into value bytes; build()
 * joins such bytes with fixed hardware, UID and network samples through buildSystemInfoBlock. Both
 * fill their output with 0xEE first, so a byte that is left unwritten shows up in the comparison.
 * SystemInfoData and KelApp are reached through instance(), so the tests share them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/KelApp.h"
#include "app/SystemInfoBlock.h"
#include "app/SystemInfoData.h"
#include "dezedu/UnitIdentity.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using Values = std::array<std::uint8_t, SystemInfoData::VALUES_SIZE>;
using Block = std::array<std::uint8_t, UnitIdentity::SYSTEM_INFO_SIZE>;

// Every key once, each value telling its byte apart from the others.
const std::string FULL_FILE =
    "FLASH_SIZE=8\n"
    "RAM_SIZE=64\n"
    "FLASH_SCALE=2\n"
    "RAM_SCALE=3\n"
    "APPLICATION_MAJOR_VERSION=2\n"
    "APPLICATION_MINOR_VERSION=13\n"
    "APPLICATION_DEVELOPMENT_VERSION=5\n"
    "APPLICATION_BUILD_RELEASE_VERSION=260\n"
    "BOOT_MAJOR_VERSION=1\n"
    "BOOT_MINOR_VERSION=4\n"
    "BOOT_DEVELOPMENT_VERSION=6\n"
    "BOOT_BUILD_RELEASE_VERSION=7\n"
    "IDENTITY_SCHEMA_CODE=9\n"
    "NUMBER_IP_PORTS=2\n"
    "IP_PORT_NUM_1=9737\n"
    "IP_PORT_NUM_2=65539\n"
    "CONFIG_ID_1=1\n";
// The major version is kept as its ASCII digit, '2' = 0x32, the other values as numbers. 260 keeps
// its low byte, 4. Port numbers take two bytes, high byte first: 9737 = 0x2609 gives 0x26, 0x09,
// and 65539 = 0x10003 loses its top bit and gives 0x00, 0x03. CONFIG_ID_1 adds no byte here.
const Values FULL_VALUES = {8, 64, 2, 3, 0x32, 13, 5, 4, 1, 4, 6, 7, 9, 2, 0x26, 0x09, 0x00, 0x03};

// Only the application's major version (value byte 4) is set.
Values majorOnly(std::uint8_t major) {
    // Callers pass the ASCII digit: 0x30 is '0', the result for a text without that key.
    Values v{};
    v[4] = major;
    return v;
}

Values readFile(const std::string& content) {
    sim::TempBoardRoot root;
    root.writeFile("/etc/SysInfo.txt", content);
    Values values;
    values.fill(0xEE);
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value.
    EXPECT_EQ(1, SystemInfoData::instance().readSystemInformation(values.data()));
    return values;
}

struct FileCase {
    const char* name;
    std::string content;
    Values expected;
};

TEST(SystemInfoData, FileContentsGiveTheValueBytes) {
    // "FLASH_SIZE=3" has 12 characters, so the prefix has 488 and the digit 3 is byte 500, the
    // last one that counts. RAM_SIZE begins right behind it and must neither be found nor run into
    // the value.
    const std::string longPrefix(500 - std::strlen("FLASH_SIZE=3"), '#');
    const std::vector<FileCase> cases = {
        {"every key", FULL_FILE, FULL_VALUES},
        {"empty file: all zero but the major version's digit", "", majorOnly(0x30)},
        {"first occurrence wins", "FLASH_SIZE=5\nFLASH_SIZE=6\n",
         [] {
             Values v = majorOnly(0x30);
             v[0] = 5;
             return v;
         }()},
        {"blank before the equals sign: '=' counts as digit 13", "FLASH_SIZE =8\n",
         [] {
             Values v = majorOnly(0x30);
             // The blank takes the place of the equals sign, so the value is "=8": '=' is 61 - 48
             // = 13, and 13 * 10 + 8 = 138.
             v[0] = 138;
             return v;
         }()},
        {"carriage return counts as a digit", "RAM_SIZE=1\r\n",
         [] {
             Values v = majorOnly(0x30);
             // A carriage return is 13 - 48 = -35 as a digit, which is 221 modulo 256; 10 - 35 =
             // -25 is stored as 231.
             v[1] = static_cast<std::uint8_t>(10 + 221);
             return v;
         }()},
        {"last line without a line feed", "RAM_SCALE=7",
         [] {
             Values v = majorOnly(0x30);
             v[3] = 7;
             return v;
         }()},
        {"key at the very end: empty value", "RAM_SCALE", majorOnly(0x30)},
        {"value kept to its low 8 bits", "FLASH_SCALE=513\n",
         [] {
             Values v = majorOnly(0x30);
             // 513 = 2 * 256 + 1, so 1 remains.
             v[2] = 1;
             return v;
         }()},
        {"key only past the first 500 bytes is missing", longPrefix + "FLASH_SIZE=3RAM_SIZE=4\n",
         [] {
             Values v = majorOnly(0x30);
             v[0] = 3;
             return v;
         }()},
        {"text ends at a zero byte", std::string("FLASH_SIZE=3\n\0RAM_SIZE=4\n", 25),
         [] {
             Values v = majorOnly(0x30);
             // The length 25 (13 + 1 + 11) is spelled out above because a string built from the
             // literal alone would stop at the zero byte, and RAM_SIZE would not reach the file.
             v[0] = 3;
             return v;
         }()},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, readFile(c.content));
    }
}

TEST(SystemInfoData, MissingKeyIsReportedAndTheOthersAreStillRead) {
    testing::internal::CaptureStdout();
    const Values values = readFile("RAM_SIZE=4\n");
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(" Unable to find search string\n"));
    EXPECT_EQ(4, values[1]);
    // A missing key gives 0, not the 0xEE that readFile() put there.
    EXPECT_EQ(0, values[0]);
}

TEST(SystemInfoData, MissingFileLeavesTheBytesUntouched) {
    sim::TempBoardRoot root;
    Values values;
    values.fill(0xEE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, SystemInfoData::instance().readSystemInformation(values.data()));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                     "SystemInfoData::readSystemInformation - open "));
    Values untouched;
    untouched.fill(0xEE);
    EXPECT_EQ(untouched, values);
}

TEST(SystemInfoData, UnreadableFileLeavesTheBytesUntouched) {
    sim::TempBoardRoot root;
    root.writeFile("/etc/SysInfo.txt/x", "");  // a directory opens, but cannot be read
    Values values;
    values.fill(0xEE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, SystemInfoData::instance().readSystemInformation(values.data()));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find(
                  "SystemInfoData::readSystemInformation - Unable to read from SysInfo.txt"));
    Values untouched;
    untouched.fill(0xEE);
    EXPECT_EQ(untouched, values);
}

platform::DiInfo sampleDiInfo() {
    platform::DiInfo di{};
    di.cipSidePorts = 0x120;  // only the low byte counts
    di.dovSidePorts = 8;
    di.hardwareRevision = 3;
    di.syncMuxFpgaRevision = 0x1234;
    di.dataMuxFpgaRevision = 0xABCDEF;  // only the low 16 bits count
    di.dataLinkFpgaRevision = 0x0F01;
    return di;
}

const std::uint8_t UID_BYTES[8] = {0x77, 1, 2, 3, 4, 5, 6, 7};

NetworkIdentity sampleNetwork() {
    NetworkIdentity n;
    const std::uint8_t mac[6] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50};
    const std::uint8_t ip[4] = {192, 168, 1, 20};
    const std::uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(n.mac, mac, sizeof(mac));
    std::memcpy(n.ip, ip, sizeof(ip));
    std::memcpy(n.netmask, mask, sizeof(mask));
    return n;
}

Block build(const Values& values, const NetworkIdentity& network) {
    Block block;
    block.fill(0xEE);
    buildSystemInfoBlock(values.data(), sampleDiInfo(), UID_BYTES, network, block.data());
    return block;
}

TEST(SystemInfoBlock, LaysOutTheSixBlocks) {
    // A block's first byte counts the bytes after it: the hardware block has 12, so it says 11.
    // FPGA revisions take one byte per hex digit, so 0x1234 becomes 1, 2, 3, 4 and 0xABCDEF, cut
    // to 0xCDEF, becomes 0xC, 0xD, 0xE, 0xF.
    const Block expected = {
        11,   2,    15,   0,    8,    0x20, 8,   64,  3,    6,    2,    3,    // hardware
        9,    3,    0x32, 13,   5,    4,    1,   4,   6,    7,                // software
        7,    5,    1,    1,    1,    2,    3,   4,                           // sync mux FPGA
        7,    5,    1,    2,    0,    15,   0,   1,                           // data link FPGA
        7,    5,    1,    3,    0xC,  0xD,  0xE, 0xF,                         // data mux FPGA
        33,   6,    0x77, 1,    2,    3,    4,   5,   6,    7,    9,    2,    // identity
        0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 192, 168, 1,    20,               // MAC, address
        192,  168,  1,    20,   255,  255,  255, 0,   0x26, 0x09, 0x00, 0x03  // again, mask, ports
    };
    EXPECT_EQ(expected, build(FULL_VALUES, sampleNetwork()));
}

TEST(SystemInfoBlock, WithoutTheFileOrAnAddressThoseBytesAreZero) {
    NetworkIdentity noAddress = sampleNetwork();
    std::memset(noAddress.ip, 0, sizeof(noAddress.ip));
    const Block block = build(Values{}, noAddress);
    // These are the bytes taken from the file's values: memory sizes and scales (6, 7, 10, 11),
    // versions (14 to 21), schema code and port count (56, 57) and port numbers (76 to 79). Byte
    // 14 is 0 and not 0x30 because Values{} did not come from a text.
    for (int i : {6, 7, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 56, 57, 76, 77, 78, 79}) {
        EXPECT_EQ(0, block[i]) << "byte " << i;
    }
    // The address is laid out twice, at 64 to 67 and at 68 to 71.
    for (int i = 64; i < 72; ++i) {
        EXPECT_EQ(0, block[i]) << "byte " << i;
    }
    // The MAC and the mask do not depend on the address. The MAC's first byte, 58, is 0 in the
    // sample and would prove nothing, so the second is checked.
    EXPECT_EQ(0x10, block[59]);
    EXPECT_EQ(255, block[72]);
}

TEST(SystemInfoBlock, KelAppHandsOutTheStoredBlock) {
    const Block block = build(FULL_VALUES, sampleNetwork());
    KelApp::instance().setSystemInfo(block.data());
    Block out{};
    KelApp::instance().getSystemInfo(out.data());
    EXPECT_EQ(block, out);
}

}  // namespace
