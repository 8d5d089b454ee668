#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <vector>

#include "comms/BDTPMaster.h"
#include "comms/test/FakePortQueries.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/FakeClock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::FakeCip;
namespace peer = sim::peer;

const Bytes PACKET = {0x60, 0x60, 0x02, 0x9C, 0x01};
constexpr int PORT = 130;
// Long enough for the device's thread to answer however loaded the machine:
// an answer that came late would be taken for the answer to a repetition.
constexpr int READ_TIMEOUT = 10000;
// For the exchanges that get no answer, which wait it out.
constexpr int SILENT_READ_TIMEOUT = 50;

// The master on CIP-side port 130 (/dev/dlin1) with a device on its cable.
class Master : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, master_->openDevice(Port::cipSide(1), READ_TIMEOUT, 500));
    }
    void TearDown() override { master_->closeDevice(); }
    // The device will not answer: no need to wait long for it.
    void expectSilence() {
        ASSERT_EQ(1, master_->closeDevice());
        ASSERT_EQ(1, master_->openDevice(Port::cipSide(1), SILENT_READ_TIMEOUT, 500));
    }

    int poll() { return master_->getAppPacket(out_, PORT); }
    int send(const Bytes& packet = PACKET) {
        return master_->sendAppPacket(packet.data(), static_cast<int>(packet.size()), PORT, out_);
    }
    // What the device received, once it has received at least n frames.
    std::vector<Bytes> received(size_t n) {
        EXPECT_TRUE(cip_.waitForReceived(n, 10s));
        return cip_.received();
    }
    std::vector<peer::Frame> frames() {
        std::vector<peer::Frame> decoded;
        for (const Bytes& raw : cip_.received())
            decoded.push_back(peer::decode(raw).value_or(peer::Frame{0, {}}));
        return decoded;
    }

    sim::FakeClock clock_;
    platform::ScopedClock useClock_{clock_};
    sim::Board board_{0, 2};
    FakePortQueries queries_;
    std::unique_ptr<BDTPMaster> master_ = std::make_unique<BDTPMaster>(queries_);
    FakeCip cip_{board_.cable(PORT)};
    MonitoredQueue out_{4, 255};
};

TEST_F(Master, SequenceNumbersStartAtTwoAndSkipZero) {
    for (int i = 0; i < 63; ++i) ASSERT_EQ(0, poll());
    std::vector<peer::Frame> sent = frames();
    ASSERT_EQ(63u, sent.size());
    EXPECT_EQ((Bytes{0x9B, 0x42, 0x60, 0x60, 0x00, 0xC7, 0x9C}), cip_.received()[0]);
    EXPECT_EQ(0x40 | 63, sent[61].header);
    EXPECT_EQ(0x40 | 1, sent[62].header);
}

TEST_F(Master, IdleAnswerEndsAPollWithNothing) {
    EXPECT_EQ(0, poll());
    EXPECT_EQ(BDTPMaster::IDLE, master_->linkStatus());
    EXPECT_EQ(1, master_->isResponding());
    EXPECT_EQ(1u, master_->ackIdleCount());
}

TEST_F(Master, DataAnsweringAPollIsAcknowledgedAndHandedOn) {
    cip_.script({FakeCip::data(PACKET)});
    EXPECT_EQ(5, poll());
    ASSERT_TRUE(cip_.waitForReceived(2, 10s));
    EXPECT_EQ(peer::ackFrame(2, 0x01), cip_.received()[1]);
    EXPECT_EQ(BDTPMaster::RECEIVED, master_->linkStatus());
    std::uint8_t packet[255];
    ASSERT_EQ(5, out_.popBuffer(packet));
    EXPECT_EQ(PACKET, Bytes(packet, packet + 5));
}

TEST_F(Master, DataThatThePortsQueueCannotTakeIsLeftUnacknowledged) {
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(1, out_.pushBuffer(PACKET.data(), static_cast<int>(PACKET.size())));
    cip_.script({FakeCip::data(PACKET)});
    EXPECT_EQ(0, poll());
    // The next poll follows the first directly: no acknowledge between them.
    EXPECT_EQ(0, poll());
    std::vector<Bytes> sent = received(2);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(peer::POLL, peer::decode(sent[1])->type());
}

// The master numbers its frames itself: a packet that fills a frame whole
// and needs one byte more at the next numbers (62 and 63 for this one) goes
// with the first number that gives it a plain checksum.
TEST_F(Master, APacketThatFitsOnlyAtOtherSequenceNumbersTakesTheNextThatFits) {
    Bytes full = {0x70, 0x70, 0xF8, 0x06};
    full.insert(full.end(), 246, 0x01);
    full.push_back(0x1A);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(0, poll());  // sequence numbers 2 to 61
    cip_.script({FakeCip::ack(0x01)});
    EXPECT_EQ(1, send(full));
    std::vector<Bytes> sent = received(61);
    ASSERT_EQ(61u, sent.size());
    EXPECT_EQ(peer::encode(peer::DATA | 1, full), sent[60]);
    EXPECT_EQ(0, poll());
    EXPECT_EQ(0x40 | 2, peer::decode(received(62)[61])->header);
}

TEST_F(Master, UnansweredPollIsTriedThreeTimes) {
    expectSilence();
    cip_.script({FakeCip::silence(), FakeCip::silence(), FakeCip::silence()});
    EXPECT_EQ(0, poll());
    std::vector<Bytes> sent = received(3);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[0], sent[2]);
    EXPECT_EQ(BDTPMaster::FAILED, master_->linkStatus());
    EXPECT_EQ(0, master_->isResponding());
}

TEST_F(Master, DataExchangeOutcomesByAnswer) {
    struct Case {
        const char* what;
        std::vector<FakeCip::Answer> answers;
        int result;
        int status;
        size_t writes;
    };
    Bytes damaged = peer::ackFrame(3, 0x01);
    damaged[4] ^= 0x10;
    const Case cases[] = {
        {"Invalid then Ok", {FakeCip::ack(0x10), FakeCip::ack(0x01)}, 1, BDTPMaster::RECEIVED, 2},
        {"three Invalid",
         {FakeCip::ack(0x10), FakeCip::ack(0x10), FakeCip::ack(0x10)},
         0,
         BDTPMaster::FAILED,
         3},
        {"damaged then Ok",
         {FakeCip::raw(damaged), FakeCip::ack(0x01)},
         1,
         BDTPMaster::RECEIVED,
         2},
        {"Retry", {FakeCip::ack(0x02)}, 1, BDTPMaster::RETRY, 1},
        {"Busy", {FakeCip::ack(0x08)}, 1, BDTPMaster::OTHER_ACK, 1},
        {"Flushed", {FakeCip::ack(0x05)}, 1, BDTPMaster::OTHER_ACK, 1},
        {"Payload", {FakeCip::ack(0x14)}, 1, BDTPMaster::OTHER_ACK, 1},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        cip_.script(c.answers);
        EXPECT_EQ(c.result, send()) << c.what;
        EXPECT_EQ(c.status, master_->linkStatus()) << c.what;
        std::vector<Bytes> sent = received(seen + c.writes);
        ASSERT_EQ(seen + c.writes, sent.size()) << c.what;
        EXPECT_EQ(peer::encode(sent.size() > seen ? peer::decode(sent[seen])->header : 0, PACKET),
                  sent[seen]);
        for (size_t i = seen + 1; i < sent.size(); ++i) EXPECT_EQ(sent[seen], sent[i]) << c.what;
        seen = sent.size();
    }
}

// Replies to earlier frames still on the cable (they came after their
// exchange gave up) are passed over: an Ok left behind does not stand for
// the Invalid that this data frame got, and an earlier frame's data is not
// handed on again as the answer to a poll.
TEST_F(Master, RepliesToEarlierFramesArePassedOver) {
    const int device = board_.cable(PORT).peerEnd();
    for (const Bytes& late : {peer::ackFrame(1, 0x01), peer::encode(peer::DATA | 1, PACKET)}) {
        ASSERT_EQ(static_cast<ssize_t>(late.size()), ::send(device, late.data(), late.size(), 0));
    }
    cip_.script({FakeCip::ack(0x10), FakeCip::ack(0x01)});
    EXPECT_EQ(1, send());
    EXPECT_EQ(BDTPMaster::RECEIVED, master_->linkStatus());
    std::vector<Bytes> sent = received(2);
    ASSERT_EQ(2u, sent.size()) << "the data frame is repeated after its Invalid";
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_FALSE(out_.hasData());

    EXPECT_EQ(0, poll());
    EXPECT_EQ(BDTPMaster::IDLE, master_->linkStatus());
    EXPECT_FALSE(out_.hasData());
}

TEST_F(Master, NoRepetitionToADisconnectedDevice) {
    expectSilence();
    cip_.script({FakeCip::silence()});
    queries_.disconnect(PORT);
    EXPECT_EQ(0, send());
    EXPECT_EQ(1u, received(1).size());
    EXPECT_EQ(BDTPMaster::FAILED, master_->linkStatus());
}

TEST_F(Master, APacketRefusedOnAPortWhosePodIsHeldIsKeptForLaterNotRepeated) {
    cip_.script({FakeCip::ack(0x10)});
    queries_.holdPod(PORT, 3);
    EXPECT_EQ(0, send());
    EXPECT_TRUE(master_->isPacketKept());
    EXPECT_EQ(1u, received(1).size());
    EXPECT_EQ(1, send());
    EXPECT_FALSE(master_->isPacketKept());
}

// A repetition that got no answer, or a damaged one, may have been taken
// by the device: it goes again as the same frame, which the device knows
// for a repetition, never as a new packet that the device would take twice.
TEST_F(Master, AFrameThatMayHaveBeenTakenIsRepeatedEvenWhenThePodIsHeld) {
    Bytes damaged = peer::ackFrame(2, 0x01);
    damaged[4] ^= 0x10;
    expectSilence();
    cip_.script({FakeCip::silence(), FakeCip::raw(damaged), FakeCip::ack(0x02)});
    queries_.holdPod(PORT, 3);
    EXPECT_EQ(1, send());
    EXPECT_FALSE(master_->isPacketKept());
    std::vector<Bytes> sent = received(3);
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_EQ(sent[0], sent[2]);
}

TEST(MasterCounters, DestructorWritesTheAcknowledgeCounts) {
    sim::FakeClock clock;
    platform::ScopedClock useClock(clock);
    sim::Board board(0, 2);
    FakePortQueries queries;
    auto master = std::make_unique<BDTPMaster>(queries);
    FakeCip cip(board.cable(PORT));
    cip.script({FakeCip::ack(0x04), FakeCip::ack(0x04), FakeCip::ack(0x08)});
    MonitoredQueue out(1, 255);
    ASSERT_EQ(1, master->openDevice(Port::cipSide(1), READ_TIMEOUT, 500));
    for (int i = 0; i < 3; ++i) master->getAppPacket(out, PORT);
    master->closeDevice();
    testing::internal::CaptureStdout();
    master.reset();
    EXPECT_EQ("AckOkCount = 0\nAckIdleCount = 2\nAckRetryCount = 0\nAckOtherCount = 1\n",
              testing::internal::GetCapturedStdout());
}

}  // namespace
