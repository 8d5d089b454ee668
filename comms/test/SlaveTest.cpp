#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "diag/Debug.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
namespace peer = sim::peer;

const Bytes PACKET = {0x60, 0x60, 0x02, 0x9C, 0x01};
// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

// DOV-side port 1 with its slave thread running and a user station on the cable.
class Slave : public ::testing::Test {
protected:
    void SetUp() override {
        port_.reset();
        ASSERT_TRUE(port_.startSlaveDaemon());
        waitForOpen();
    }
    void TearDown() override { stop(); }

    void waitForOpen() {
        const auto deadline = std::chrono::steady_clock::now() + ANSWER;
        while (board_.cable(1).openNodes() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(1, board_.cable(1).openNodes());
    }
    void stop() {
        if (!port_.thread().isRunning()) return;
        pthread_cancel(port_.threadId());
        void* result = nullptr;
        pthread_join(port_.threadId(), &result);
        EXPECT_EQ(PTHREAD_CANCELED, result);
        port_.thread().forget();
    }
    Bytes poll(std::uint8_t sequence) { return dov_.poll(sequence, ANSWER).value_or(Bytes{}); }
    Bytes data(std::uint8_t sequence, const Bytes& body) {
        return dov_.sendData(sequence, body, ANSWER).value_or(Bytes{});
    }
    static Bytes ack(std::uint8_t sequence, std::uint8_t code) {
        return peer::ackFrame(sequence, code);
    }
    int collected() {
        std::uint8_t out[BDTPTransport::FRAME_SIZE];
        int n = 0;
        while (port_.getAppPacket(out, sizeof out) > 0) ++n;
        return n;
    }

    sim::Board board_{2, 0};
    ALIInportTxRx port_{Port::dovSide(0)};
    sim::FakeDov dov_{board_.cable(1)};
};

TEST_F(Slave, PollsAreAnsweredIdleOrWithQueuedDataRepeatedUntilTheNextSequence) {
    EXPECT_EQ((Bytes{0x9B, 0x85, 0x60, 0x60, 0x01, 0x04, 0x7F, 0x9C}), poll(5));

    ASSERT_EQ(1, port_.queueBytes(static_cast<int>(PACKET.size()), PACKET.data()));
    const Bytes answer = poll(6);
    EXPECT_EQ(peer::encode(0x06, PACKET), answer);
    EXPECT_EQ(answer, poll(6));
    EXPECT_EQ(answer, poll(6));
    EXPECT_EQ(ack(7, 0x04), poll(7));

    // After an Idle answer a repeated poll is answered afresh from the queue.
    ASSERT_EQ(1, port_.queueBytes(static_cast<int>(PACKET.size()), PACKET.data()));
    EXPECT_EQ(peer::encode(0x07, PACKET), poll(7));
}

TEST_F(Slave, ARepeatedPollAfterAnInvalidAnswerGetsTheDataFrameAgain) {
    ASSERT_EQ(1, port_.queueBytes(static_cast<int>(PACKET.size()), PACKET.data()));
    const Bytes answer = poll(6);
    ASSERT_EQ(peer::encode(0x06, PACKET), answer);
    Bytes damaged = peer::encode(0x07, PACKET);
    damaged[3] ^= 0x01;
    EXPECT_EQ(ack(7, 0x10), dov_.exchange(damaged, ANSWER).value_or(Bytes{}));
    EXPECT_EQ(answer, poll(6));
}

TEST_F(Slave, DataIsAcknowledgedOnceAndRepeatsAreNotQueuedAgain) {
    // The first frame after a start is new, even with the sequence the
    // transport starts from.
    EXPECT_EQ(ack(1, 0x01), data(1, PACKET));
    EXPECT_EQ(ack(9, 0x01), data(9, PACKET));
    EXPECT_EQ(ack(9, 0x02), data(9, PACKET));
    EXPECT_EQ(ack(10, 0x01), data(10, PACKET));
    EXPECT_EQ(3, collected());
}

TEST_F(Slave, DamagedFrameIsAnsweredInvalidAndItsRetransmissionTaken) {
    Debug::instance().addSwitch(Debug::BDTP_ALL);
    Bytes damaged = peer::encode(0x0B, PACKET);
    damaged[3] ^= 0x01;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ack(11, 0x10), dov_.exchange(damaged, ANSWER).value_or(Bytes{}));
    ASSERT_TRUE(board_.cable(1).waitUntilReaderIdle(ANSWER));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("slaveDaemon: InvalidAck num sent 8\n"));
    EXPECT_EQ(ack(11, 0x01), data(11, PACKET));
    EXPECT_EQ(1, collected());
    EXPECT_EQ((std::vector<std::uint16_t>{3}), board_.triggerCodes());
}

TEST_F(Slave, AcknowledgesAndOtherFramesGetNoAnswer) {
    dov_.send(ack(3, 0x01));
    dov_.send(peer::encode(0xC3, PACKET));
    ASSERT_TRUE(board_.cable(1).waitUntilReaderIdle(ANSWER));
    EXPECT_FALSE(dov_.receive(0ms));
    EXPECT_EQ(ack(4, 0x04), poll(4));
}

TEST_F(Slave, AFullReceiveQueueLeavesThePacketUnansweredAndItsRetransmissionNew) {
    for (int i = 0; i < BDTPSlave::QUEUE_SLOTS; ++i) {
        ASSERT_EQ(ack(static_cast<std::uint8_t>(i % 63 + 1), 0x01),
                  data(static_cast<std::uint8_t>(i % 63 + 1), PACKET));
    }
    dov_.send(peer::encode(peer::DATA | 40, PACKET));
    ASSERT_TRUE(board_.cable(1).waitUntilReaderIdle(ANSWER));
    EXPECT_FALSE(dov_.receive(0ms)) << "acknowledged although not queued";
    std::uint8_t out[BDTPTransport::FRAME_SIZE];
    ASSERT_EQ(5, port_.getAppPacket(out, sizeof out));
    EXPECT_EQ(ack(40, 0x01), data(40, PACKET));
}

TEST_F(Slave, OutgoingPacketsThatCannotTravelAreRefused) {
    Bytes escaped(200, 0x9C);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, port_.queueBytes(200, escaped.data()));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("does not fit one frame"));
    Bytes big(256, 1);
    EXPECT_EQ(0, port_.queueBytes(256, big.data()));
    EXPECT_EQ(0, port_.queueBytes(0, big.data()));
    EXPECT_EQ(ack(2, 0x04), poll(2));
}

// A packet that fills a frame whole needs one byte more at the sequence
// numbers whose checksum must be escaped (62 and 63 for this one): it waits,
// answered Idle meanwhile, for a poll whose number gives a plain checksum.
TEST_F(Slave, APacketThatFitsOnlyAtOtherSequenceNumbersWaitsForOne) {
    Bytes full = {0x70, 0x70, 0xF8, 0x06};
    full.insert(full.end(), 246, 0x01);
    full.push_back(0x1A);
    ASSERT_EQ(1, port_.queueBytes(static_cast<int>(full.size()), full.data()));
    Debug::instance().addSwitch(Debug::BDTP_WARNINGS);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ack(62, 0x04), poll(62));
    EXPECT_EQ(ack(62, 0x04), poll(62));
    EXPECT_EQ(ack(63, 0x04), poll(63));
    ASSERT_TRUE(board_.cable(1).waitUntilReaderIdle(ANSWER));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("BDTPSlave::prepareAppPacketForBdtp()  -  a packet of 251 bytes waits for "
                       "the next poll: no frame at sequence 0x3E\n"))
        << out;
    const Bytes answer = poll(1);
    EXPECT_EQ(255u, answer.size());
    EXPECT_EQ(peer::encode(0x01, full), answer);
    EXPECT_EQ(ack(2, 0x04), poll(2));
}

TEST_F(Slave, ShortWritesAreRepeatedThreeTimes) {
    board_.cable(1).injectShortWrites(2, 3);
    dov_.send(peer::pollFrame(2));
    EXPECT_EQ(Bytes({0x9B, 0x82, 0x60}), dov_.receive(ANSWER).value_or(Bytes{}));
    EXPECT_EQ(Bytes({0x9B, 0x82, 0x60}), dov_.receive(ANSWER).value_or(Bytes{}));
    EXPECT_EQ(ack(2, 0x04), dov_.receive(ANSWER).value_or(Bytes{}));
}

TEST_F(Slave, CancelledInTheMiddleOfAnAnswerItFinishesClosesAndRestarts) {
    board_.cable(1).injectShortWrites(3, 2);
    dov_.send(peer::pollFrame(2));
    ASSERT_TRUE(dov_.receive(ANSWER));  // the first short write: the answer is under way
    pthread_cancel(port_.threadId());
    void* result = nullptr;
    pthread_join(port_.threadId(), &result);
    port_.thread().forget();
    EXPECT_EQ(PTHREAD_CANCELED, result);
    EXPECT_TRUE(dov_.receive(ANSWER));  // the other two attempts were still made
    EXPECT_TRUE(dov_.receive(ANSWER));
    EXPECT_EQ(0, board_.cable(1).openNodes());

    ASSERT_TRUE(port_.startSlaveDaemon());
    waitForOpen();
    EXPECT_EQ(ack(3, 0x04), poll(3));
}

}  // namespace

namespace {

// Standard output held full, so that the next line written stays in its
// write until released.
class BlockedStdout {
public:
    BlockedStdout() {
        if (::pipe(ends_) != 0) return;
        ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
        const char fill[512] = {};
        while (::write(ends_[1], fill, sizeof fill) > 0) {
        }
        while (::write(ends_[1], fill, 1) > 0) {
        }
        ::fcntl(ends_[1], F_SETFL, 0);
        std::fflush(stdout);
        saved_ = ::dup(1);
        ::dup2(ends_[1], 1);
    }
    // Lets the writers go on; what they write is thrown away.
    void release() {
        drain_ = std::thread([fd = ends_[0]] {
            char buffer[512];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        });
    }
    ~BlockedStdout() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(ends_[1]);
        if (drain_.joinable()) drain_.join();
        ::close(ends_[0]);
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    std::thread drain_;
};

TEST_F(Slave, ACancelWhileALogLineIsWrittenWaitsForTheLineAndEndsTheThreadCleanly) {
    Debug::instance().addSwitch(Debug::BDTP_ALL);
    void* result = nullptr;
    {
        BlockedStdout blocked;
        dov_.send(peer::pollFrame(2));
        // The slave has taken the poll: it is in the write of its first line
        // or on its way there.
        ASSERT_TRUE(board_.cable(1).waitUntilTaken(ANSWER));
        pthread_cancel(port_.threadId());
        blocked.release();
        pthread_join(port_.threadId(), &result);
        port_.thread().forget();
    }
    EXPECT_EQ(PTHREAD_CANCELED, result);
    EXPECT_EQ(0, board_.cable(1).openNodes());
}

TEST_F(Slave, CancelledWhileWaitingForAFrameItClosesItsNode) {
    EXPECT_EQ(ack(2, 0x04), poll(2));
    stop();
    EXPECT_EQ(0, board_.cable(1).openNodes());
}

}  // namespace
