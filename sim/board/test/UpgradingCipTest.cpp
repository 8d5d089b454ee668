/*
 * Plays the sender of an upgrade against a simulated pod and checks what the pod asks for, what it
 * keeps and what it does to its cable. Messages go in through receive(); takeRequests() empties
 * the outbox, so each expectation covers just the requests made since the one before. A test sends
 * the upgrade command, waits for ready(), then sends a start, blocks and an end. waitUntil()
 * bridges the changes that come with time rather than with a message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "dezedu/Control.h"
#include "dezedu/DevicePing.h"
#include "dezedu/Transfer.h"
#include "sim/board/Cable.h"
#include "sim/board/UpgradingCip.h"
#include "sim/fixtures/dezedu/UnicodeText.h"

namespace {

using namespace std::chrono_literals;
using sim::peer::Bytes;
using sim::peer::wire;
using testing::ElementsAre;

const UID pod = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x56, UID::CIP, 0x07);
const UID unit = UID(0x01, 0x02, 0x03, 0x12, 0x34, 0x40, UID::KEL, 0x07);

Bytes transferSend(std::vector<std::uint8_t> data) {
    return wire(TransferSendKel(1, 0, static_cast<std::uint32_t>(data.size()), data.data()));
}

Bytes block(std::uint8_t subType, int number, std::size_t size) {
    // Four header bytes, the block number with its high byte first, then `size` bytes of filling.
    // Number 258 would go out as 01 02 and be filled with 02.
    std::vector<std::uint8_t> data = {0x83, subType, static_cast<std::uint8_t>(number >> 8),
                                      static_cast<std::uint8_t>(number)};
    data.resize(4 + size, static_cast<std::uint8_t>(number));
    return transferSend(data);
}

// The block numbers of the requests the pod has waiting, taken from its outbox.
std::vector<int> takeRequests(sim::UpgradingCip& cip) {
    std::vector<int> numbers;
    // nextToSend() only looks at the waiting message; without handedOver() the loop would find the
    // same one again and not end.
    while (std::optional<Bytes> next = cip.nextToSend()) {
        EXPECT_EQ(11u, next->size());
        EXPECT_EQ(TransferSend::TYPE, next->at(3));
        // High byte first, as in block(): 01 and 02 give 1 * 256 + 2 = 258.
        numbers.push_back(next->at(9) << 8 | next->at(10));
        cip.handedOver();
    }
    return numbers;
}

sim::UpgradingCipTiming quick() {
    sim::UpgradingCipTiming timing;
    // Must be long enough for the first test to send its early start before the pod is ready; the
    // other tests set it to zero.
    timing.prepare = 50ms;
    timing.restartDelay = 10ms;
    timing.restartDown = 100ms;
    return timing;
}

TEST(UpgradingCip, TakesTwoFilesBlockByBlockThenRestartsAndAnswersAgain) {
    sim::Cable cable;
    sim::UpgradingCip cip(pod, sim::unicodeText("server"), cable, 2, quick());
    cip.receive(wire(ControlKel(pod, Control::UPGRADE_FIRMWARE)));
    // Too early: this start brings no request and, as the count of two files further down shows,
    // leaves no file behind.
    cip.receive(transferSend({1, 0x11}));
    EXPECT_THAT(takeRequests(cip), ElementsAre()) << "quiet while it prepares";
    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.ready(); }, 5s));

    cip.receive(transferSend({1, 0x11}));
    EXPECT_THAT(takeRequests(cip), ElementsAre(0));
    cip.receive(block(0x12, 0, 128));
    cip.receive(block(0x12, 1, 5));
    // A block brings the request for the number after it, so block 1 asks for 2 even though this
    // file has no more blocks.
    EXPECT_THAT(takeRequests(cip), ElementsAre(1, 2));
    // A new start without an end for the first file: the numbers begin again at 0 and the first
    // file stays unended.
    cip.receive(transferSend({1, 0x1A}));
    cip.receive(block(0x1B, 0, 7));
    EXPECT_THAT(takeRequests(cip), ElementsAre(0, 1));
    cip.receive(transferSend({1, 0x14}));

    const std::vector<sim::UpgradingCip::File> files = cip.files();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(0x11, files[0].startSubType);
    EXPECT_FALSE(files[0].ended);
    ASSERT_EQ(2u, files[0].blocks.size());
    // The contents without the four header bytes: block 1 was built with a size of 5.
    EXPECT_EQ(5u, files[0].blocks[1].bytes.size());
    EXPECT_EQ(0x1A, files[1].startSubType);
    EXPECT_TRUE(files[1].ended);
    EXPECT_EQ(0x1B, files[1].blocks.at(0).subType);

    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.restarting(); }, 5s));
    // This check and the unanswered ping must run while the pod is still down, before restarts()
    // becomes 1.
    EXPECT_FALSE(cable.present());
    cip.receive(wire(DevicePingKel(129)));
    EXPECT_FALSE(cip.nextToSend()) << "silent while it restarts";
    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.restarts() == 1; }, 5s));
    EXPECT_TRUE(cable.present());
    cip.receive(wire(DevicePingKel(129)));
    ASSERT_TRUE(cip.nextToSend());
    EXPECT_EQ(DeviceEcho::TYPE, cip.nextToSend()->at(3));
}

TEST(UpgradingCip, RequestsFollowTheScriptAndAreAskedAgainWhenNoBlockComes) {
    sim::Cable cable;
    sim::UpgradingCipTiming timing = quick();
    timing.prepare = 0ms;
    timing.askAgain = 50ms;
    sim::UpgradingCip cip(pod, sim::unicodeText("server"), cable, 1, timing);
    // Block 1 twice, then it skips block 2, then falls silent.
    cip.setRequests([](int next) {
        // The argument is the number due next: 0 at the start, then one past the block just taken.
        // Block 0 gives {1, 1}, block 1 gives {3} and block 3 gives {}.
        if (next == 1) return std::vector<int>{1, 1};
        if (next == 2) return std::vector<int>{3};
        if (next == 4) return std::vector<int>{};
        return std::vector<int>{next};
    });
    cip.receive(wire(ControlKel(pod, Control::UPGRADE_FIRMWARE)));
    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.ready(); }, 5s));
    cip.receive(transferSend({1, 0x11}));
    cip.receive(block(0x12, 0, 128));
    cip.receive(block(0x12, 1, 128));
    EXPECT_THAT(takeRequests(cip), ElementsAre(0, 1, 1, 3));
    // No block 3 comes: asked again.
    ASSERT_TRUE(
        cip.waitUntil([](const sim::UpgradingCip& c) { return c.nextToSend().has_value(); }, 5s));
    // The request made last, 3, is repeated, not the skipped 2.
    EXPECT_THAT(takeRequests(cip), ElementsAre(3));
    cip.receive(block(0x12, 3, 128));
    EXPECT_THAT(takeRequests(cip), ElementsAre());
    // 200 ms is four times askAgain, so a repeated request would have shown up by now; an empty
    // list from the script leaves nothing to repeat.
    EXPECT_FALSE(cip.waitUntil(
        [](const sim::UpgradingCip& c) { return c.nextToSend().has_value(); }, 200ms));
}

// Without a file count it restarts after an end that no start follows in
// time: not after the boot loader when the application follows at once, but
// after the application.
TEST(UpgradingCip, WithoutAFileCountItRestartsOnceTheEndIsFollowedBySilence) {
    sim::Cable cable;
    sim::UpgradingCipTiming timing = quick();
    timing.prepare = 0ms;
    timing.restartDelay = 200ms;
    sim::UpgradingCip cip(pod, sim::unicodeText("server"), cable, sim::UpgradingCip::ANY_FILES,
                          timing);
    cip.receive(wire(ControlKel(pod, Control::UPGRADE_FIRMWARE)));
    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.ready(); }, 5s));
    cip.receive(transferSend({1, 0x11}));
    cip.receive(block(0x12, 0, 30));
    cip.receive(transferSend({1, 0x14}));
    cip.receive(transferSend({1, 0x11}));
    // 400 ms is twice restartDelay: a restart still pending from the first end would show here, so
    // the second start has called it off.
    EXPECT_FALSE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.restarting(); }, 400ms));
    cip.receive(block(0x12, 0, 40));
    cip.receive(transferSend({1, 0x14}));
    ASSERT_TRUE(cip.waitUntil([](const sim::UpgradingCip& c) { return c.restarts() == 1; }, 5s));
    const std::vector<sim::UpgradingCip::File> files = cip.files();
    ASSERT_EQ(2u, files.size());
    EXPECT_TRUE(files[0].ended);
    EXPECT_TRUE(files[1].ended);
}

}  // namespace
