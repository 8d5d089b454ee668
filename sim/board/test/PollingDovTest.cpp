/*
 * Checks which bytes a PollingDov puts on its cable and what it makes of the bytes that come back.
 * The first test compares encoded frames with byte lists and needs no traffic. The second plays
 * the firmware too: it writes an answer to the node before the DOV asks, then reads from the same
 * node what the DOV sent. Those reads must keep the order of the steps, since each takes up the
 * frame of the step before it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/IoctlNumbers.h"
#include "platform/Platform.h"
#include "platform/UniqueFd.h"
#include "sim/board/Board.h"
#include "sim/board/PollingDov.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::PollingDov;

// The DOV on port 1 and the firmware's node at its other end.
class PollingDovSteps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(node_.valid());
        ASSERT_EQ(0, platform::ioctl(node_.get(), platform::DL_IOCTL_SET_READ_TIMEOUT, 1000L));
    }
    Bytes firmwareReads() {
        Bytes buffer(300);
        const ssize_t n = platform::read(node_.get(), buffer.data(), buffer.size());
        // A failed or timed-out read gives empty bytes, which match no expected frame.
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }
    void firmwareWrites(const Bytes& bytes) {
        platform::write(node_.get(), bytes.data(), bytes.size());
    }

    // Declaration order matters: the board is built before the node is opened and the cable is
    // taken, and it is destroyed after both.
    sim::Board board_{1, 0};
    platform::UniqueFd node_{platform::open("/dev/dlout0", O_RDWR)};
    PollingDov dov_{board_.cable(1)};
};

TEST_F(PollingDovSteps, FramesAreTheProtocolsBytes) {
    struct Case {
        Bytes packet, frame;
    };
    // The byte after 60 60 counts the command and the payload: 1 for a bare command, 3 for command
    // 04 with 1 and 2. A 9A among the contents goes out as 9A 00.
    const Case cases[] = {
        {PollingDov::packet(0x40, 0x70), {0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x58, 0x9C}},
        {PollingDov::packet(0x9A, 0x01), {0x9B, 0x9A, 0x00, 0x60, 0x60, 0x01, 0x01, 0xD3, 0x9C}},
        {PollingDov::packet(0x00, 0x6B), {0x9B, 0x00, 0x60, 0x60, 0x01, 0x6B, 0x9A, 0x69, 0x9C}},
        {PollingDov::packet(0xC3, 0x04, {1, 2}),
         {0x9B, 0xC3, 0x60, 0x60, 0x03, 0x04, 0x01, 0x02, 0x3C, 0x9C}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame, PollingDov::frame(c.packet));
    EXPECT_EQ((Bytes{0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x59, 0x9C}),
              PollingDov::withBadChecksum(PollingDov::packet(0x40, 0x70)));
    // An escaped checksum (9D) becomes a plain wrong one.
    const Bytes bad = PollingDov::withBadChecksum(PollingDov::packet(0x00, 0x6B));
    EXPECT_EQ((Bytes{0x9B, 0x00, 0x60, 0x60, 0x01, 0x6B, 0x9E, 0x9C}), bad);
    EXPECT_FALSE(sim::peer::decode(bad));
}

TEST_F(PollingDovSteps, EachStepSendsOneFrameAndReadsTheAnswer) {
    const Bytes ack = PollingDov::frame(PollingDov::packet(0x85, 0x04));
    // poll() waits in this same thread, so nobody could write the answer once it has begun.
    firmwareWrites(ack);  // already waiting when the poll goes out
    auto answer = dov_.poll(5, 1s);
    ASSERT_TRUE(answer);
    // The first byte 0x85 reads back as type 0x80 and sequence 5.
    EXPECT_EQ(0x80, answer->type());
    EXPECT_EQ(5, answer->sequence());
    EXPECT_EQ(0x04, answer->command());
    EXPECT_EQ(PollingDov::frame(PollingDov::packet(0x45, 0x70)), firmwareReads());

    const Bytes payloadAck =
        PollingDov::frame(PollingDov::packet(0x87, 20, {1, 2, 3, 4, 5, 6, 7, 8}));
    firmwareWrites(payloadAck);
    answer = dov_.requestUid(7, 1s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(20, answer->command());
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), answer->payload());
    EXPECT_EQ(PollingDov::frame(PollingDov::packet(0xC7, 0x04)), firmwareReads());

    // With no answer in 30 ms the result is empty, yet the frame has gone out.
    EXPECT_FALSE(dov_.sendData(9, 0x01, {0xAA}, 30ms));  // silence
    EXPECT_EQ(PollingDov::frame(PollingDov::packet(0x09, 0x01, {0xAA})), firmwareReads());
    dov_.acknowledge(9, 0x01);
    EXPECT_EQ(PollingDov::frame(PollingDov::packet(0x89, 0x01)), firmwareReads());
}

}  // namespace
