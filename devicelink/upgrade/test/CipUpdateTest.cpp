/*
 * Checks which messages a CIP upgrade sends to the CIP, in what order and with what pauses. A test
 * packs files into an archive, calls runUpdate and reads back the messages, which describe turns
 * into short texts so that a whole upgrade compares as one list. The time stamped on each message
 * gives the pauses, and filesBySubType joins the block contents again for comparison with the
 * files. One test follows a single file in detail; the parameterised one covers combinations of
 * files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>

#include "CipUpdateFixture.h"
#include "dezedu/Control.h"
#include "platform/Platform.h"

namespace cipupdatetest {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// What a message to the CIP is, in short: "prepare", "start 11", "end",
// "block 12 #3 128" (sub-type, number, file bytes).
std::string describe(const Sent& message) {
    if (message.type() == Control::TYPE) return "prepare";
    if (message.isEnd()) return "end";
    if (message.isStart(0x11)) return "start 11";
    if (message.isStart(0x1A)) return "start 1a";
    if (message.isBlock()) {
        char text[40];
        // %x prints the sub-type without a prefix, so 0x12 reads as 12, while the number and the
        // size are decimal.
        std::snprintf(text, sizeof text, "block %x #%d %zu", message.subType(),
                      message.blockNumber(), message.fileBytes().size());
        return text;
    }
    // An unexpected message still gets an entry, so it breaks the comparison instead of going
    // unnoticed.
    return "other";
}

std::vector<std::string> describeAll(const std::vector<Sent>& messages) {
    std::vector<std::string> all;
    for (const Sent& message : messages) all.push_back(describe(message));
    return all;
}

// The file bytes each data sub-type carried, in the order sent.
std::map<int, std::string> filesBySubType(const std::vector<Sent>& messages) {
    std::map<int, std::string> files;
    for (const Sent& message : messages) {
        if (!message.isBlock()) continue;
        const Bytes bytes = message.fileBytes();
        // Files that share a sub-type run together: boot loader and application both travel as
        // 0x12 and come out as BOOT + APP.
        files[message.subType()].append(bytes.begin(), bytes.end());
    }
    return files;
}

Duration timeOf(const std::vector<Sent>& messages, const std::string& what, int nth = 0) {
    for (const Sent& message : messages) {
        // nth counts from 0, and the && makes it count down on matches alone, so 1 finds the
        // second "end".
        if (describe(message) == what && nth-- == 0) return message.at;
    }
    ADD_FAILURE() << "no " << what;
    return Duration{0};
}

TEST_F(CipUpdateTest, AnApplicationGoesOutInBlocksOf128WithTheScannerOffMeanwhile) {
    const std::string app = fileOf(300, 'a');
    archiveWith({{"cipapp", app}});
    runUpdate();

    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_THAT(describeAll(toCip), ElementsAre("prepare", "start 11", "block 12 #0 128",
                                                "block 12 #1 128", "block 12 #2 44", "end"));
    EXPECT_EQ(app, filesBySubType(toCip)[0x12]);
    // EXPECT_THAT above does not stop the test, so the count is asserted before the messages are
    // indexed.
    ASSERT_EQ(6u, toCip.size());
    const ControlKel prepare(WireBytes(toCip[0].bytes.data(), static_cast<int>(toCip[0].bytes.size())));
    EXPECT_EQ(cip, prepare.getDestination());
    EXPECT_EQ(static_cast<std::uint32_t>(Control::UPGRADE_FIRMWARE), prepare.getPurpose());
    EXPECT_EQ(0s, toCip[0].at);
    EXPECT_EQ(6s, toCip[1].at);
    EXPECT_EQ(0, replyCode());
    EXPECT_EQ(timeOf(toCip, "end") + 25s, link_.sent().back().at);
    EXPECT_THAT(scan_.calls(), ElementsAre("disable 129", "enable 129"));
}

struct Kind {
    const char* name;
    // Name and content in archive order, which differs from the sending order: boot loader,
    // application, FPGA image.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> messages;
    // The pause between message i and the next, apart from the poll that
    // takes the request after a block.
    std::map<std::size_t, Duration> pauses;
    std::map<int, std::string> sentBySubType;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Kind's namespace; a
// failure then shows the name.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

// 130 bytes spill two into a second block, 10 fill part of one, and 128 fill exactly one with no
// empty block after it.
const std::string BOOT = fileOf(130, 'b');
const std::string APP = fileOf(10, 'c');
const std::string FPGA = fileOf(128, 'f');

class CipUpdateKinds : public CipUpdateTest, public testing::WithParamInterface<Kind> {};

TEST_P(CipUpdateKinds, SendTheirFilesInOrderWithTheirSubTypesAndPauses) {
    const Kind& kind = GetParam();
    archiveWith(kind.files);
    runUpdate();
    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_EQ(kind.messages, describeAll(toCip));
    for (const auto& [index, pause] : kind.pauses) {
        ASSERT_LT(index + 1, toCip.size());
        // After a block, 150 ms of the gap belong to the poll. In "app and fpga" message 2 is a
        // block, so the expected pause of 0 means that "start 1a" follows 150 ms later.
        const Duration poll = toCip[index].isBlock() ? Duration(150ms) : Duration(0);
        EXPECT_EQ(pause, toCip[index + 1].at - toCip[index].at - poll) << "after message " << index;
    }
    EXPECT_EQ(kind.sentBySubType, filesBySubType(toCip));
    EXPECT_EQ(0, replyCode());
    // "app and fpga" has a single end, at 0; the other kinds have two, and the last one counts.
    // The name is a char pointer, so it is compared through std::string to compare the text.
    EXPECT_EQ(timeOf(toCip, "end", kind.name == std::string("app and fpga") ? 0 : 1) + 25s,
              link_.sent().back().at);
}

INSTANTIATE_TEST_SUITE_P(
    , CipUpdateKinds,
    testing::Values(
        // After the boot loader: its end and 25 s before the application.
        Kind{"app and boot",
             {{"cipapp", APP}, {"cipboot", BOOT}},
             {"prepare", "start 11", "block 12 #0 128", "block 12 #1 2", "end", "start 11",
              "block 12 #0 10", "end"},
             {{4, 25s}},
             {{0x12, BOOT + APP}}},
        // Between the application and the FPGA image: neither.
        Kind{"app and fpga",
             {{"cipapp", APP}, {"cipfpga", FPGA}},
             {"prepare", "start 11", "block 12 #0 10", "start 1a", "block 1b #0 128", "end"},
             {{2, 0s}},
             {{0x12, APP}, {0x1B, FPGA}}},
        Kind{"all files",
             {{"cipfpga", FPGA}, {"cipboot", BOOT}, {"cipapp", APP}},
             {"prepare", "start 11", "block 12 #0 128", "block 12 #1 2", "end", "start 11",
              "block 12 #0 10", "start 1a", "block 1b #0 128", "end"},
             {{4, 25s}, {6, 0s}},
             {{0x12, BOOT + APP}, {0x1B, FPGA}}}),
    [](const testing::TestParamInfo<Kind>& info) {
        // Test names may not contain spaces, so "app and boot" becomes app_and_boot.
        std::string name = info.param.name;
        for (char& c : name) c = c == ' ' ? '_' : c;
        return name;
    });

}  // namespace
}  // namespace cipupdatetest
