#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/BufferQueue.h"
#include "comms/ByteRing.h"
#include "comms/MonitoredQueue.h"

namespace {

std::vector<std::uint8_t> bytes(int n, std::uint8_t first) {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(first + i));
    return v;
}

TEST(MonitoredQueue, HoldsItsSlotCountInOrderAndRefusesOneMore) {
    MonitoredQueue queue(3, 8);
    for (int i = 0; i < 3; ++i) {
        auto b = bytes(i + 1, static_cast<std::uint8_t>(10 * i));
        ASSERT_EQ(1, queue.pushBuffer(b.data(), static_cast<int>(b.size())));
    }
    auto extra = bytes(1, 99);
    EXPECT_EQ(0, queue.pushBuffer(extra.data(), 1));

    std::uint8_t out[8] = {};
    ASSERT_EQ(1, queue.popBuffer(out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, queue.pushBuffer(extra.data(), 1));
    for (int expected : {2, 3}) {
        ASSERT_EQ(expected, queue.popBuffer(out));
        EXPECT_EQ(bytes(expected, static_cast<std::uint8_t>(10 * (expected - 1))),
                  std::vector<std::uint8_t>(out, out + expected));
    }
    ASSERT_EQ(1, queue.popBuffer(out));
    EXPECT_EQ(99, out[0]);
    EXPECT_EQ(0, queue.hasData());
    EXPECT_EQ(0, queue.popBuffer(out));
}

TEST(MonitoredQueue, EmptyAndOversizedBuffersAreRefusedWithNothingStored) {
    MonitoredQueue queue(2, 256);
    auto big = bytes(300, 0);
    EXPECT_EQ(0, queue.pushBuffer(big.data(), 300));
    EXPECT_EQ(0, queue.pushBuffer(big.data(), 0));
    EXPECT_EQ(0, queue.pushBuffer(big.data(), -1));
    EXPECT_EQ(0, queue.hasData());

    ASSERT_EQ(1, queue.pushBuffer(big.data(), 256));
    ASSERT_EQ(1, queue.pushBuffer(big.data(), 5));
    EXPECT_EQ(0, queue.pushBuffer(big.data(), 0));  // full as well
    std::uint8_t out[256];
    EXPECT_EQ(256, queue.popBuffer(out));
    EXPECT_EQ(5, queue.popBuffer(out));
    EXPECT_EQ(0, queue.hasData());
}

TEST(MonitoredQueue, ResetEmptiesIt) {
    MonitoredQueue queue(2, 4);
    auto b = bytes(4, 1);
    queue.pushBuffer(b.data(), 4);
    queue.reset();
    EXPECT_EQ(0, queue.hasData());
    std::uint8_t out[4];
    EXPECT_EQ(0, queue.popBuffer(out));
    EXPECT_EQ(1, queue.pushBuffer(b.data(), 4));
    EXPECT_EQ(1, queue.pushBuffer(b.data(), 4));
}

// A consumer that cannot deliver the oldest buffer yet leaves it first; once
// delivered it drops that one, and never a newer one that took its place
// after a reset.
TEST(MonitoredQueue, APeekedBufferStaysFirstUntilDroppedAndAResetSparesTheBuffersAfterIt) {
    MonitoredQueue queue(3, 8);
    auto first = bytes(1, 1);
    auto second = bytes(2, 20);
    ASSERT_EQ(1, queue.pushBuffer(first.data(), 1));
    ASSERT_EQ(1, queue.pushBuffer(second.data(), 2));
    std::uint8_t out[8] = {};
    std::uint32_t resets = 0;
    ASSERT_EQ(1, queue.peekBuffer(out, resets));
    EXPECT_EQ(1, out[0]);
    ASSERT_EQ(1, queue.peekBuffer(out, resets));
    EXPECT_EQ(1, queue.dropOldest(resets));
    ASSERT_EQ(2, queue.peekBuffer(out, resets));
    EXPECT_EQ(second, std::vector<std::uint8_t>(out, out + 2));
    EXPECT_EQ(1, queue.dropOldest(resets));
    EXPECT_EQ(0, queue.hasData());
    EXPECT_EQ(0, queue.peekBuffer(out, resets));
    EXPECT_EQ(0, queue.dropOldest(resets));

    ASSERT_EQ(1, queue.pushBuffer(first.data(), 1));
    ASSERT_EQ(1, queue.peekBuffer(out, resets));
    queue.reset();
    ASSERT_EQ(1, queue.pushBuffer(second.data(), 2));
    EXPECT_EQ(0, queue.dropOldest(resets));
    EXPECT_EQ(2, queue.popBuffer(out));
}

TEST(BufferQueue, CountsAndStatesWrapAround) {
    BufferQueue queue(3, 4);
    std::uint8_t out[4];
    auto b = bytes(2, 7);
    EXPECT_EQ(ByteRing::EMPTY, queue.state());
    for (int round = 0; round < 4; ++round) {
        queue.push(b.data(), 2);
        queue.push(b.data(), 1);
        EXPECT_EQ(2u, queue.count());
        EXPECT_EQ(ByteRing::PARTLY_FILLED, queue.state());
        EXPECT_EQ(2u, queue.sizeAtRead());
        queue.pop(out);
        queue.pop(out);
        EXPECT_EQ(0u, queue.count());
    }
    for (int i = 0; i < 3; ++i) queue.push(b.data(), 2);
    EXPECT_EQ(ByteRing::FULL, queue.state());
    EXPECT_EQ(3u, queue.count());
}

TEST(ByteRing, OneByteRingAndPartialWrites) {
    ByteRing one(1);
    EXPECT_EQ(1, one.putByte(0x42));
    EXPECT_EQ(ByteRing::FULL, one.state());
    EXPECT_EQ(0, one.putByte(0x43));
    EXPECT_EQ(0x42, one.getByte());
    EXPECT_EQ(ByteRing::EMPTY, one.state());
    EXPECT_EQ(0, one.getByte());

    ByteRing ring(8);
    auto six = bytes(6, 1);
    auto ten = bytes(10, 100);
    ring.write(six.data(), 6);
    ring.getByte();
    ring.getByte();
    EXPECT_EQ(4, ring.write(ten.data(), 10));
    EXPECT_EQ(8u, ring.count());
    const std::vector<std::uint8_t> stored = {3, 4, 5, 6, 100, 101, 102, 103};
    std::uint8_t out[8];
    EXPECT_EQ(8, ring.copyAll(out));
    EXPECT_EQ(stored, std::vector<std::uint8_t>(out, out + 8));
    EXPECT_EQ(8u, ring.count());
    EXPECT_EQ(8, ring.readAll(out));
    EXPECT_EQ(stored, std::vector<std::uint8_t>(out, out + 8));
}

}  // namespace
