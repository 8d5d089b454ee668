/*
 * Runs CIP upgrades against a scripted link and checks what the link logged: the messages, their
 * order, times and file bytes, and the result code sent to the requester. A test supplies files
 * with archiveWith, may give the link a script of answers, calls runUpdate and then reads the log,
 * so files and script must be in place before the run. The helpers turn logged messages into short
 * words, block numbers or joined file bytes that can be compared whole. Tests share the fixture's
 * update_, scan_ and link_; those that loop over cases give each case a link of its own, so that
 * its log holds one run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "CipUpdateFixture.h"
#include "dezedu/Control.h"
#include "diag/Debug.h"
#include "platform/Platform.h"

namespace cipupdatetest {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// What a message to the CIP is, in short: "prepare", "start 11", "end",
// "block 12 #3 128" (sub-type, number, file bytes).
std::string describe(const Sent& message) {
    // The prepare is told by its message type, the rest by sub-type. A message that fits none of
    // the tests becomes "other", so an unexpected one shows up in a comparison instead of being
    // dropped.
    if (message.type() == Control::TYPE) return "prepare";
    if (message.isEnd()) return "end";
    if (message.isStart(0x11)) return "start 11";
    if (message.isStart(0x1A)) return "start 1a";
    if (message.isBlock()) {
        char text[40];
        // The sub-type is printed in hex and the block number in decimal, so the answer to a short
        // request, labelled 0xFF, reads "#255". snprintf cuts the text to the buffer rather than
        // running past it.
        std::snprintf(text, sizeof text, "block %x #%d %zu", message.subType(),
                      message.blockNumber(), message.fileBytes().size());
        return text;
    }
    return "other";
}

std::vector<std::string> describeAll(const std::vector<Sent>& messages) {
    std::vector<std::string> all;
    for (const Sent& message : messages) all.push_back(describe(message));
    return all;
}

// The file bytes each data sub-type carried, in the order sent.
std::map<int, std::string> filesBySubType(const std::vector<Sent>& messages) {
    // Files sent under the same sub-type run together, and a block sent twice is appended twice. A
    // boot loader followed by an application thus gives one string under 0x12, the boot loader's
    // bytes first.
    std::map<int, std::string> files;
    for (const Sent& message : messages) {
        if (!message.isBlock()) continue;
        const Bytes bytes = message.fileBytes();
        files[message.subType()].append(bytes.begin(), bytes.end());
    }
    return files;
}

// Finds the time of the message that describes as `what`, with `nth` counted from 0: for the
// second "end", pass 1.
Duration timeOf(const std::vector<Sent>& messages, const std::string& what, int nth = 0) {
    for (const Sent& message : messages) {
        // The && keeps nth from counting down on messages that don't match. With nth = 1 the first
        // match lowers it to 0 and the second one returns.
        if (describe(message) == what && nth-- == 0) return message.at;
    }
    // A missing message fails the test but lets it run on, so the caller gets a zero time and may
    // report a second, misleading difference.
    ADD_FAILURE() << "no " << what;
    return Duration{0};
}

TEST_F(CipUpdateTest, AnApplicationGoesOutInBlocksOf128WithTheScannerOffMeanwhile) {
    // 300 bytes make two full blocks and a rest: 128 + 128 + 44.
    const std::string app = fileOf(300, 'a');
    archiveWith({{"cipapp", app}});
    runUpdate();

    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_THAT(describeAll(toCip), ElementsAre("prepare", "start 11", "block 12 #0 128",
                                                "block 12 #1 128", "block 12 #2 44", "end"));
    EXPECT_EQ(app, filesBySubType(toCip)[0x12]);
    // Stops the test here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(6u, toCip.size());
    // Parses the logged bytes back into a message, so the destination and purpose are checked as
    // they went over the wire.
    const ControlKel prepare(
        WireBytes(toCip[0].bytes.data(), static_cast<int>(toCip[0].bytes.size())));
    EXPECT_EQ(cip, prepare.getDestination());
    EXPECT_EQ(static_cast<std::uint32_t>(Control::UPGRADE_FIRMWARE), prepare.getPurpose());
    EXPECT_EQ(0s, toCip[0].at);
    // The start waits 6 s after the prepare.
    EXPECT_EQ(6s, toCip[1].at);
    EXPECT_EQ(0, replyCode());
    // The reply to the requester is the last message on the link, and it goes out 25 s after the
    // end.
    EXPECT_EQ(timeOf(toCip, "end") + 25s, link_.sent().back().at);
    EXPECT_THAT(scan_.calls(), ElementsAre("disable 129", "enable 129"));
}

// One combination of files in the archive and what the upgrade must send for it. The messages are
// in the words of describe, and the sent bytes are joined as filesBySubType joins them.
struct Kind {
    const char* name;
    // File name and content. The order here is not the order of sending: "all files" lists the
    // FPGA image first, yet it is expected last.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> messages;
    // The pause between message i and the next, apart from the poll that
    // takes the request after a block.
    std::map<std::size_t, Duration> pauses;
    std::map<int, std::string> sentBySubType;
};

// GoogleTest finds this by argument lookup and prints the name for a parameter, in place of a dump
// of the object's bytes.
void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

// The three sizes cover the block edges: 130 gives a full block and one of 2 bytes, 10 gives a
// single short block.
const std::string BOOT = fileOf(130, 'b');
const std::string APP = fileOf(10, 'c');
// Exactly one block long: the expected messages hold one block of 128 and no empty one after it.
const std::string FPGA = fileOf(128, 'f');

class CipUpdateKinds : public CipUpdateTest, public testing::WithParamInterface<Kind> {};

// One body for all the kinds: the messages are compared first, then the chosen pauses, the joined
// bytes and the time of the reply.
TEST_P(CipUpdateKinds, SendTheirFilesInOrderWithTheirSubTypesAndPauses) {
    const Kind& kind = GetParam();
    archiveWith(kind.files);
    runUpdate();
    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_EQ(kind.messages, describeAll(toCip));
    for (const auto& [index, pause] : kind.pauses) {
        // A pause needs a message after it; without this stop, a run that broke off early would be
        // read past its end.
        ASSERT_LT(index + 1, toCip.size());
        // After a block, 150 ms pass before the next request is taken, and that is not part of the
        // pause. In "app and fpga" message 2 is a block, so "start 1a" comes 150 ms later and the
        // pause counts as 0. In "app and boot" message 4 is an end, so nothing is taken off its 25
        // s.
        const Duration poll = toCip[index].isBlock() ? Duration(150ms) : Duration(0);
        EXPECT_EQ(pause, toCip[index + 1].at - toCip[index].at - poll) << "after message " << index;
    }
    EXPECT_EQ(kind.sentBySubType, filesBySubType(toCip));
    EXPECT_EQ(0, replyCode());
    // The reply is timed from the last end. A run with a boot loader has two, one after the boot
    // loader and one at the finish, so the second is wanted; "app and fpga" has a single one.
    // Wrapping the literal in std::string compares the text, not the pointers.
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
        std::string name = info.param.name;
        // GoogleTest takes letters, digits and underscores in a parameter's name, so "app and
        // boot" has to become "app_and_boot".
        for (char& c : name) c = c == ' ' ? '_' : c;
        return name;
    });

// In a request order: a request too short to name a block.
constexpr int SHORT = -1;

// Asks for the blocks in `order`, one after each message that the CIP
// answers (the start, then each block), then for the next as usual.
ScriptedCip::Script askInOrder(std::vector<int> order) {
    // The place in the list is held by pointer, so that the lambda can advance it without being
    // mutable and copies of the script share it.
    auto next = std::make_shared<std::size_t>(0);
    return [order, next](const Sent& message) -> std::vector<Bytes> {
        // The prepare and the end get no answer and use up no entry of the list.
        if (!message.isStart(0x11) && !message.isBlock()) return {};
        if (*next < order.size()) {
            // The place moves on before the answer is built, so each start or block takes exactly
            // one entry, whether a numbered request or a short one.
            const int block = order[(*next)++];
            return {block == SHORT ? shortRequest() : blockRequest(block)};
        }
        // With the list used up, the link answers as an ordinary CIP would, which carries the file
        // to its end.
        return ScriptedCip::wellBehaved(message);
    };
}

// Lists the blocks in the order sent, repeats included. An answer to a short request appears as
// 0xFF.
std::vector<int> blockNumbers(const std::vector<Sent>& messages) {
    std::vector<int> numbers;
    for (const Sent& message : messages) {
        if (message.isBlock()) numbers.push_back(message.blockNumber());
    }
    return numbers;
}

// What a link carried: the messages to the CIP, and the result code of the
// reply to the requester, if there was one.
struct Transfer {
    std::vector<Sent> toCip;
    // Stays empty when no reply went out, so a missing reply can't pass for code 0.
    std::optional<int> code;
};

// Takes the link as an argument, for tests that make their own instead of using link_.
Transfer transferOf(const ScriptedCip& link) {
    Transfer transfer;
    for (const Sent& message : link.sent()) {
        if (message.port == CIP_PORT) transfer.toCip.push_back(message);
        // The result code is the byte at index 20 of the reply. If there were several replies, the
        // last one's code would stand.
        if (message.type() == 0x4d) transfer.code = message.bytes.at(20);
    }
    return transfer;
}

TEST_F(CipUpdateTest, ARepeatedRequestGetsTheSameBytesAndTheFileGoesOnWhereItWas) {
    const std::string app = fileOf(300, 'r');
    archiveWith({{"cipapp", app}});
    // Block 1 is asked for three times: the two repeats must bring the same bytes, and the request
    // for block 2 must then find the file where it would have been without them.
    link_.setScript(askInOrder({0, 1, 1, 1, 2}));
    runUpdate();
    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_THAT(blockNumbers(toCip), ElementsAre(0, 1, 1, 1, 2));
    std::string once;
    for (const Sent& message : toCip) {
        if (!message.isBlock()) continue;
        const Bytes bytes = message.fileBytes();
        const std::string text(bytes.begin(), bytes.end());
        // Where the block belongs in the file. Block 2 starts at 256, and substr stops at the end
        // of the file, so the last 44 bytes compare correctly.
        const std::size_t at = static_cast<std::size_t>(message.blockNumber()) * 128;
        EXPECT_EQ(app.substr(at, 128), text) << "block " << message.blockNumber();
    }
    EXPECT_EQ(0, replyCode());
}

// A repeat, and any answer to a short request, leaves the file where it was:
// nine of them in a row are answered, the request after them fails the upgrade.
TEST_F(CipUpdateTest, NineRepeatsInARowAreAnsweredAndTheNextRequestFailsTheUpgrade) {
    // Each order brings nine answers that don't move the file on, then a request that would
    // otherwise be valid. In the first, ten requests for block 2 are one advance and nine repeats;
    // in the second, five short requests and four repeats make nine together, so both kinds share
    // one count.
    const struct {
        const char* what;
        std::vector<int> order;
        std::vector<int> sent;
    } cases[] = {
        // Ten requests for block 2 after blocks 0 and 1; the one after them asks for block 3.
        {"the same block",
         {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3},
         {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"short requests between",
         {0, 1, 2, SHORT, 2, SHORT, 2, SHORT, 2, SHORT, 2, SHORT, 3},
         {0, 1, 2, 0xFF, 2, 0xFF, 2, 0xFF, 2, 0xFF, 2, 0xFF}},
        {"short requests only",
         {0, SHORT, SHORT, SHORT, SHORT, SHORT, SHORT, SHORT, SHORT, SHORT, 1},
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A link for this case alone, so the log read below holds no messages of the earlier
        // cases.
        ScriptedCip link(update_);
        // 1000 bytes are eight blocks, more than any of the orders reaches, so the run can't end
        // by finishing the file.
        archiveWith({{"cipapp", fileOf(1000, 'n')}});
        link.setScript(askInOrder(c.order));
        runUpdate();
        const auto [toCip, code] = transferOf(link);
        EXPECT_EQ(c.sent, blockNumbers(toCip));
        EXPECT_EQ(CipUpdate::CIP_UPDATE_FAILED, code);
    }
}

// A short request is answered with the bytes that come after the last
// numbered block, labelled 0x00FF, and leaves the file where it was: each
// numbered block holds exactly the bytes of its number, and the numbered
// blocks make up the file, wherever short requests fall.
TEST_F(CipUpdateTest, AShortRequestNeverShiftsTheNumberedBlocks) {
    const std::string app = fileOf(500, 'm');  // blocks of 128, 128, 128 and 116 bytes
    const struct {
        const char* what;
        std::vector<int> order;  // then each next block, as a CIP asks
        std::vector<int> sent;
    } cases[] = {
        {"in the middle", {0, SHORT, 1}, {0, 0xFF, 1, 2, 3}},
        {"before a repeat", {0, SHORT, 0, 1}, {0, 0xFF, 0, 1, 2, 3}},
        {"twice in a row", {0, 1, SHORT, SHORT, 2}, {0, 1, 0xFF, 0xFF, 2, 3}},
        {"first of the file", {SHORT, 0}, {0xFF, 0, 1, 2, 3}},
        // After the last block there is nothing more to send: the file ends.
        {"after the last block", {0, 1, 2, 3, SHORT}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedCip link(update_);
        archiveWith({{"cipapp", app}});
        link.setScript(askInOrder(c.order));
        runUpdate();
        const auto [toCip, code] = transferOf(link);
        EXPECT_EQ(c.sent, blockNumbers(toCip));
        EXPECT_EQ(0, code);
        // Collects each numbered block the first time it comes, to be compared with the whole file
        // at the end.
        std::string numbered;
        // The lowest block number not yet seen, which also tells where in the file a short
        // request's answer must come from.
        int next = 0;
        for (const Sent& message : toCip) {
            if (!message.isBlock()) continue;
            const Bytes bytes = message.fileBytes();
            const std::string text(bytes.begin(), bytes.end());
            // 0xFF is a label here and can't be a real number, as the file has four blocks. In the
            // order 0, SHORT, 1 the short answer comes when next is 1, so it must hold bytes 128
            // to 255, the same ones that block 1 then brings.
            if (message.blockNumber() == 0xFF) {
                EXPECT_EQ(app.substr(static_cast<std::size_t>(next) * 128, 128), text)
                    << "short after block " << next - 1;
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(message.blockNumber()) * 128;
            EXPECT_EQ(app.substr(at, 128), text) << "block " << message.blockNumber();
            // A repeat has its bytes checked above but is not added again. In 0, SHORT, 0, 1 the
            // second block 0 finds next at 1 and is passed over.
            if (message.blockNumber() == next) {
                numbered += text;
                ++next;
            }
        }
        EXPECT_EQ(app, numbered);
    }
}

TEST_F(CipUpdateTest, ABlockRequestMustRepeatTheLastOrAskForTheNext) {
    // An order of requests, the code the upgrade must end with and the blocks it must have sent. A
    // refused request gets no block: for 0, 2 just block 0 goes out.
    struct Case {
        std::vector<int> order;
        int code;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {{0, 2}, CipUpdate::CIP_UPDATE_FAILED, {0}},        // skips a block
        {{0, 1, 0}, CipUpdate::CIP_UPDATE_FAILED, {0, 1}},  // goes back
        {{5, 6, 7}, 0, {5, 6, 7}},                          // the first may name any block
    };
    for (const Case& c : cases) {
        ScriptedCip link(update_);
        // The file has three blocks, so 5, 6 and 7 lie beyond its real numbers. They are accepted
        // because the first request sets the number and each later one is the next.
        archiveWith({{"cipapp", fileOf(300, 's')}});
        link.setScript(askInOrder(c.order));
        runUpdate();
        const auto [toCip, code] = transferOf(link);
        EXPECT_EQ(c.sent, blockNumbers(toCip)) << c.order.size();
        EXPECT_EQ(c.code, code) << c.order.size();
    }
}

TEST_F(CipUpdateTest, ASilentCipGetsTwoPreparesAndTheUpgradeEndsWithNoResponse) {
    archiveWith({{"cipapp", fileOf(300, 'q')}});
    // Answers nothing at all, not even the start.
    link_.setScript([](const Sent&) { return std::vector<Bytes>(); });
    runUpdate();
    const std::vector<Sent> toCip = messagesToCip();
    ASSERT_THAT(describeAll(toCip), ElementsAre("prepare", "start 11", "prepare", "start 11"));
    // 101 looks of 150 ms after each start: 100 allowed empty ones and the one that ends it.
    EXPECT_EQ(0ms, toCip[0].at);
    EXPECT_EQ(6000ms, toCip[1].at);
    // The second prepare follows the failed wait at once: 6000 + 101 × 150 = 21150 ms.
    EXPECT_EQ(21150ms, toCip[2].at);
    EXPECT_EQ(27150ms, toCip[3].at);
    EXPECT_EQ(CipUpdate::NO_RESPONSE_FROM_CIP, replyCode());
    // The second start at 27150 ms is followed by the same 15150 ms of waiting. The reply then
    // goes out with no 25 s pause, as no end was sent.
    EXPECT_EQ(42300ms, link_.sent().back().at);
    EXPECT_THAT(scan_.calls(), ElementsAre("disable 129", "enable 129"));
}

TEST_F(CipUpdateTest, ATransferThatStopsEndsWithNoResponseAfterFifteenSeconds) {
    archiveWith({{"cipapp", fileOf(300, 't')}});
    // Asks for block 0 and then falls silent, so the transfer has begun when the answers stop.
    // Unlike a CIP that is silent from the start, it gets no second prepare.
    link_.setScript([](const Sent& message) {
        if (message.isStart(0x11)) return std::vector<Bytes>{blockRequest(0)};
        return std::vector<Bytes>();
    });
    runUpdate();
    const std::vector<Sent> toCip = messagesToCip();
    EXPECT_THAT(describeAll(toCip), ElementsAre("prepare", "start 11", "block 12 #0 128"));
    EXPECT_EQ(CipUpdate::NO_RESPONSE_FROM_CIP, replyCode());
    // The wait is again 101 looks of 150 ms, counted from the last block sent.
    EXPECT_EQ(toCip.back().at + 15150ms, link_.sent().back().at);
}

TEST_F(CipUpdateTest, AScannerThatCannotBeGivenThePortBackMakesTheLinkDownTheResult) {
    archiveWith({{"cipapp", fileOf(100, 'd')}});
    // The file goes out whole and its end is sent; what fails is the step after that, and its code
    // replaces the success.
    scan_.refuseEnable = true;
    runUpdate();
    EXPECT_THAT(describeAll(messagesToCip()),
                ElementsAre("prepare", "start 11", "block 12 #0 100", "end"));
    EXPECT_EQ(CipUpdate::CIP_DATALINK_DOWN, replyCode());
}

TEST_F(CipUpdateTest, APortTheScannerKeepsIsNotUpgraded) {
    archiveWith({{"cipapp", fileOf(100, 'k')}});
    // Without the port to itself the upgrade sends the CIP nothing, not even a prepare. The
    // requester still gets a reply, and the scanner is still asked to take the port back.
    scan_.refuseDisable = true;
    runUpdate();
    EXPECT_TRUE(messagesToCip().empty());
    EXPECT_EQ(CipUpdate::UNKNOWN_ERROR, replyCode());
    EXPECT_THAT(scan_.calls(), ElementsAre("disable 129", "enable 129"));
}

TEST_F(CipUpdateTest, AFileThatCannotBeOpenedOrReadFailsTheUpgrade) {
    const std::string folder = root_.path() + CipUpdate::PRIVATE_FOLDER;
    {
        SCOPED_TRACE("the boot loader is gone when its turn comes");
        archiveWith({{"cipapp", fileOf(100, 'o')}, {"cipboot", fileOf(100, 'p')}});
        // The file is removed after archiveWith has put it in the folder and before the run, so
        // the upgrade still counts on it. The boot loader goes first, so its failed open ends the
        // run before any start, and the application is not tried.
        ASSERT_EQ(0, std::remove((folder + "/cipboot").c_str()));
        runUpdate();
        EXPECT_THAT(describeAll(messagesToCip()), ElementsAre("prepare"));
        EXPECT_EQ(CipUpdate::FAILED_TO_OPEN_UPDATE_FILE, replyCode());
    }
    {
        SCOPED_TRACE("the application opens but cannot be read");
        ScriptedCip link(update_);
        archiveWith({{"cipapp", fileOf(100, 'o')}});
        ASSERT_EQ(0, std::remove((folder + "/cipapp").c_str()));
        // A directory in the file's place can be opened for reading, but reading from it fails.
        // That gets the run past the open and the start, to the first read.
        ASSERT_EQ(0, ::mkdir((folder + "/cipapp").c_str(), 0700));
        runUpdate();
        std::vector<std::string> toCip;
        std::optional<int> code;
        for (const Sent& message : link.sent()) {
            if (message.port == CIP_PORT) toCip.push_back(describe(message));
            if (message.type() == 0x4d) code = message.bytes.at(20);
        }
        EXPECT_THAT(toCip, ElementsAre("prepare", "start 11"));
        EXPECT_EQ(CipUpdate::CIP_UPDATE_FAILED, code);
    }
}

TEST_F(CipUpdateTest, OnlyRequestsFromTheUpgradedPortThatFitASlotAreTaken) {
    // One byte longer than the 11 of a block request, so that the same buffer serves for the too
    // long and the short request.
    const std::uint8_t request[12] = {};
    EXPECT_EQ(0, update_.queueBytes(CIP_PORT, 11, request)) << "no upgrade runs";

    const std::string app = fileOf(200, 'z');
    archiveWith({{"cipapp", app}});
    std::vector<int> taken;
    // The script queues its own requests at the start in order to see what queueBytes returns,
    // then hands back an empty list so that nothing more is queued.
    link_.setScript([this, &taken, &request](const Sent& message) {
        if (message.isStart(0x11)) {
            // Another port, a request too long for a slot, then a short one.
            taken.push_back(update_.queueBytes(CIP_PORT + 1, 11, blockRequest(0).data()));
            taken.push_back(update_.queueBytes(CIP_PORT, 12, request));
            // Eight bytes fit a slot, so the request is taken, though it is too short to name a
            // block.
            taken.push_back(update_.queueBytes(CIP_PORT, 8, request));
            return std::vector<Bytes>();
        }
        // The label 0xFF is no number to count on from, so block 0 is asked for here; the usual
        // answers take over after it.
        if (message.isBlock() && message.blockNumber() == 0xFF)
            return std::vector<Bytes>{blockRequest(0)};
        return ScriptedCip::wellBehaved(message);
    });
    runUpdate();
    EXPECT_THAT(taken, ElementsAre(0, 0, 1));
    const std::vector<Sent> toCip = messagesToCip();
    // The short request is answered with the file's first block, labelled 0x00FF.
    EXPECT_THAT(describeAll(toCip), ElementsAre("prepare", "start 11", "block 12 #255 128",
                                                "block 12 #0 128", "block 12 #1 72", "end"));
    ASSERT_GE(toCip.size(), 4u);
    EXPECT_EQ(0, toCip[2].data().at(2));
    EXPECT_EQ(toCip[3].fileBytes(), toCip[2].fileBytes());
    // 200 bytes make blocks of 128 and 72. The answer to the short request adds the first 128 once
    // more in front of them.
    EXPECT_EQ(app.substr(0, 128) + app, filesBySubType(toCip)[0x12]) << "the first block twice";
    EXPECT_EQ(0, replyCode());
}

// Stands in for pthread_create, which reports an error by its return value. No thread is started
// and the thread id is left unwritten.
int failToCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
}

TEST_F(CipUpdateTest, AnUpdateThatCannotStartIsReportedAndOneThatRunsIsLeftAlone) {
    {
        CipUpdate noThreads(scan_, &failToCreate);
        noThreads.setTargetPort(CIP_PORT);
        // A failed start must leave the object idle: it reports 0, does not count as updating and
        // takes no requests, just as before the call.
        EXPECT_EQ(0, noThreads.startUpdate());
        EXPECT_FALSE(noThreads.isUpdating());
        EXPECT_EQ(0, noThreads.queueBytes(CIP_PORT, 11, blockRequest(0).data()));
    }
    archiveWith({{"cipapp", fileOf(100, 'l')}});
    std::vector<int> secondRequest;
    link_.setScript([this, &secondRequest](const Sent& message) {
        // The prepare comes once in this run, while the upgrade is under way. From there the
        // script tries to unpack, re-aim and start a second upgrade.
        if (message.type() == Control::TYPE) {
            EXPECT_TRUE(update_.isUpdating());
            secondRequest.push_back(update_.untarAndVerifyUpdateFiles());
            // These setters must not touch the running upgrade: the blocks and the reply expected
            // below are those of the first request.
            update_.setTargetPort(CIP_PORT + 1);
            update_.setReplyPort(REPLY_PORT + 1);
            update_.setTargetUid(self);
            secondRequest.push_back(update_.startUpdate());
        }
        return ScriptedCip::wellBehaved(message);
    });
    runUpdate();
    EXPECT_THAT(secondRequest, ElementsAre(0, 0));
    EXPECT_THAT(describeAll(messagesToCip()),
                ElementsAre("prepare", "start 11", "block 12 #0 100", "end"));
    EXPECT_EQ(0, replyCode());
}

TEST_F(CipUpdateTest, TheDaemonsLinesAreWrittenUnderTheUpgradesSwitch) {
    archiveWith({{"cipapp", fileOf(100, 'g')}});
    testing::internal::CaptureStdout();
    runUpdate();
    const std::string quiet = testing::internal::GetCapturedStdout();
    // With the switch off the daemon's state lines are missing, but the line with the result is
    // printed all the same.
    EXPECT_EQ(std::string::npos, quiet.find("Set Begin State"));
    EXPECT_NE(std::string::npos,
              quiet.find("DezeduHandlerKel::replySoftwareUpgradeEnded() - result = 0\n"));

    Debug::instance().addSwitch(Debug::UPGRADES);
    testing::internal::CaptureStdout();
    // Runs again on the files already unpacked for the first run; only the switch differs.
    runUpdate();
    const std::string lines = testing::internal::GetCapturedStdout();
    // The lines in the order they must appear, with others allowed between them. Numbers in them
    // follow from the set-up: port 129 is 0x81 and the 100 bytes of the file are 0x64.
    const char* const expected[] = {
        "CipUpdate::cipUpdateDaemon() - Set Begin State\n",
        "CipUpdate::cipUpdateDaemon() - cipfiles = 1\n",
        "CipUpdate::cipUpdateDaemon() - filename = invalid\n",
        "CipUpdate() - Target PortNum - before scan disable = 0x81\n",
        "CipUpdate::cipUpdateDaemon() - filename = cipapp\n",
        "CipUpdate::cipUpdateDaemon() - Device Event CIP off \n",
        "cipUpdateDaemon() - WaitForDatalinkReturn State\n",
        "cipUpdateDaemon() - SetUptransferState\n",
        "CipUpdate::openUpdateFile() - update file = /home/cipupdate/cipapp\n",
        "cipUpdateDaemon() - Initialising the Rx Queue\n",
        "CipUpdate::queueBytes - Queued 11 bytes\n",
        "cipUpdateDaemon() - WaitForReply State\n",
        "CipUpdate::retrieveCurrentSectorRequest() - currentSectorRequest = 0x0\n",
        " CipUpdate - CIP has requested block # 0x0\n",
        "cipUpdateDaemon() - ReplyReceived State\n",
        " CipUpdate::readBytesFromUpdateFile - 0x64 bytes read \n",
        "cipUpdateDaemon() - Transfer Next Block State\n",
        "cipUpdateDaemon() - About to send block # 0 to CIP\n",
        "CipUpdate::updateCip() - reached EOF\n",
        "CIPUPGRADE_EOF_SUCCESS\n",
        " *********************************************************** \n",
        "DetermineNextState - cipfiles = 1\n",
        "cipUpdateDaemon() - DetermineNextState\n",
        "CipUpdate_APP_ONLY - cipfiles = 1\n",
        "CipUpdate_APP_ONLY - filename = cipapp\n",
        "CipUpdate::cipUpdateDaemon() - Device Event CIP on \n",
        "cipUpdateDaemon() - Upgrade Exited \n",
        "DezeduHandlerKel::replySoftwareUpgradeEnded() - result = 0\n",
    };
    std::size_t at = 0;
    for (const char* line : expected) {
        // Searching from the last hit, not from the beginning, is what checks the order: a line
        // that stands earlier in the output counts as missing.
        const std::size_t found = lines.find(line, at);
        EXPECT_NE(std::string::npos, found) << "missing or out of order: " << line;
        // A line that isn't found leaves the place unchanged, so the lines after it are still
        // checked and one gap gives one failure.
        if (found != std::string::npos) at = found;
    }
}

}  // namespace
}  // namespace cipupdatetest
