/*
 * Checks how a transport gathers BDTP frames from a link, sends them, and opens its node. In the
 * Receive tests a LinkPeer plays the far end of a simulated cable: each send is a burst, and
 * receive() returns the frame that receiveBdtpPacket gathered, or nothing. The trigger codes left
 * on the board show which way the receiver went, so their order and number are checked too. The
 * TransportOpen tests use plain or absent device files instead, to see what a failed open leaves
 * behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "comms/OpenSerialiser.h"
#include "comms/SlaveNode.h"
#include "comms/test/TestTransport.h"
#include "diag/Debug.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

const Bytes POLL = {0x9B, 0x42, 0x60, 0x60, 0x00, 0xC7, 0x9C};
const Bytes DATA = {0x9B, 0x02, 0x60, 0x60, 0x02, 0x9A, 0x02, 0x01, 0xCE, 0x9C};

// One burst of several parts, built without growing a vector in place.
Bytes joined(std::initializer_list<Bytes> parts) {
    std::size_t size = 0;
    for (const Bytes& part : parts) size += part.size();
    Bytes out(size);
    auto at = out.begin();
    for (const Bytes& part : parts) at = std::copy(part.begin(), part.end(), at);
    return out;
}

// Has no base class, so a handler for std::exception does not catch it on its way up to the test.
struct ReadUnwound {};

// A CIP-side node whose reads can be made to unwind, as a cancelled
// thread's read does.
class UnwindingNode : public LinkNode {
public:
    // Lets that many reads through and makes the next one throw. With 1, the first read delivers
    // its bytes and the second unwinds.
    void unwindAfterReads(int reads) { readsLeft_ = reads; }

    long read(std::uint8_t* into, unsigned count) override {
        if (readsLeft_ > 0)
            --readsLeft_;
        else if (readsLeft_ == 0) {
            // Disarms before throwing, so that the node reads normally again afterwards.
            readsLeft_ = -1;
            throw ReadUnwound{};
        }
        return LinkNode::read(into, count);
    }

private:
    int readsLeft_ = -1;
};

// A transport on a CIP-side node with a short read time-out, and the far end.
class Receive : public ::testing::Test {
protected:
    void open(int number) {
        peer_ = std::make_unique<sim::LinkPeer>(board_.cable(number));
        ASSERT_EQ(1, transport_.openDevice(PortMap(0, 2).port(number), 20, 500));
    }
    void TearDown() override { transport_.closeDevice(); }
    Bytes receive() {
        unsigned n = transport_.receiveBdtpPacket(255);
        return Bytes(transport_.receivedBuffer(), transport_.receivedBuffer() + n);
    }

    // The order matters: node_ refers to an object owned by transport_ and must come after it, and
    // the board is declared first so that it outlives both the transport and the peer.
    sim::Board board_{0, 2};
    TestTransport transport_{std::make_unique<UnwindingNode>()};
    UnwindingNode& node_ = static_cast<UnwindingNode&>(transport_.node());
    std::unique_ptr<sim::LinkPeer> peer_;
};

TEST_F(Receive, FrameSplitAcrossReadsIsGatheredWhole) {
    // The switch has to be on before open(), because two of the expected lines come from
    // openDevice.
    Debug::instance().addSwitch(Debug::BDTP_ALL);
    testing::internal::CaptureStdout();
    open(130);
    peer_->send(Bytes(DATA.begin(), DATA.begin() + 3));
    // This part ends with the escape 0x9A, so the byte that completes it, 0x02, arrives only with
    // the next read.
    peer_->send(Bytes(DATA.begin() + 3, DATA.begin() + 6));
    peer_->send(Bytes(DATA.begin() + 6, DATA.end()));
    EXPECT_EQ(DATA, receive());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(board_.triggerCodes().empty());
    EXPECT_EQ(FrameGatherer::WaitingForLeader, transport_.receiveState());
    for (const char* line :
         {"BDTPTransport::openDevice - dl ioctl READ ok.\n",
          "BDTPTransport::openDevice: dl ioctl WRITE ok.\n",
          " BDTPTransport::receiveBdtpPacket-  Pkt Rcd so far is::0x9B:0x02:0x60\n",
          " BDTPTransport::receiveBdtpPacket-  Pkt Rcd so far is::0x60:0x02:0x9A\n"}) {
        EXPECT_NE(std::string::npos, out.find(line)) << line;
    }
}

TEST_F(Receive, NoiseBeforeTheLeaderAndASecondFrameAfterTheTrailerAreDropped) {
    open(130);
    peer_->send({0x11, 0x22});
    peer_->send(joined({{0x33}, POLL, Bytes(DATA.begin(), DATA.begin() + 4)}));
    EXPECT_EQ(POLL, receive());
    // The one trigger 6 belongs to the first burst, which holds no leader. Neither the 0x33 in
    // front of the frame nor the cut-off frame behind it adds another.
    EXPECT_EQ((std::vector<std::uint16_t>{6}), board_.triggerCodes());
}

TEST_F(Receive, ASecondLeaderRestartsTheFrame) {
    open(130);
    peer_->send({0x9B, 0x42, 0x60});
    peer_->send(POLL);
    EXPECT_EQ(POLL, receive());
    // Here both leaders come in one burst, while above they came in two; each restart raises
    // trigger 1.
    peer_->send(joined({{0x9B, 0x01}, DATA}));
    EXPECT_EQ(DATA, receive());
    EXPECT_EQ((std::vector<std::uint16_t>{1, 1}), board_.triggerCodes());
}

TEST_F(Receive, ALongFrameRestartedLateInTheBufferIsGatheredWhole) {
    open(130);
    Bytes body = {0x60, 0x60, 248};
    body.resize(251, 0x01);
    const Bytes frame = TestTransport().wrap(BDTPTransport::DATA, 1, body);
    ASSERT_EQ(255u, frame.size());
    // The first leader comes after 200 bytes of noise, the second another
    // 100 bytes on, and the longest frame follows that one.
    peer_->send(joined({Bytes(200, 0x11), {0x9B, 0x01}}));
    // The second leader stands behind 200 + 2 + 100 = 302 bytes, so the frame ends at byte 557,
    // more than two full frames from the start. The restart must therefore make room for it.
    peer_->send(joined({Bytes(100, 0x01), Bytes(frame.begin(), frame.begin() + 3)}));
    peer_->send(Bytes(frame.begin() + 3, frame.end()));
    EXPECT_EQ(frame, receive());
    EXPECT_EQ((std::vector<std::uint16_t>{1}), board_.triggerCodes());
}

TEST_F(Receive, TimeOutsGiveNothingAndTheirTriggers) {
    struct Case {
        int port;
        Bytes partial;
        std::vector<std::uint16_t> triggers;
    };
    // Port 129 raises trigger 7 in addition. A half-received frame ends like silence: nothing is
    // returned and the receiver waits for a leader again.
    const Case cases[] = {
        {129, {}, {4, 7, 2}},
        {130, {}, {4, 2}},
        {130, {0x9B, 0x42, 0x60}, {4, 2}},
    };
    for (const Case& c : cases) {
        board_.clearTriggers();
        open(c.port);
        if (!c.partial.empty()) peer_->send(c.partial);
        EXPECT_TRUE(receive().empty()) << c.port;
        EXPECT_EQ(c.triggers, board_.triggerCodes()) << c.port;
        EXPECT_EQ(FrameGatherer::WaitingForLeader, transport_.receiveState());
        transport_.closeDevice();
    }
    // The loop has closed its last node, and TearDown closes once more, so a node is opened for
    // it.
    open(130);
}

TEST_F(Receive, AFrameThatTakesMoreThanThirtyTwoReadsIsGivenUpAndTheNextCallStartsOver) {
    open(130);
    // One leader and 32 single bytes, each in its own burst so that each costs a read.
    for (int i = 0; i < 33; ++i) peer_->send({static_cast<std::uint8_t>(i == 0 ? 0x9B : 0x01)});
    EXPECT_TRUE(receive().empty());
    EXPECT_EQ(FrameGatherer::WaitingForLeader, transport_.receiveState());
    // The rest of that frame is no frame of its own.
    peer_->send({0x01, 0xC7, 0x9C});
    peer_->send(POLL);
    EXPECT_EQ(POLL, receive());
    // Trigger 4, which the time-outs raise, is absent: the frame was given up on the count of
    // reads, not for silence. Trigger 6 is for the leaderless rest.
    EXPECT_EQ((std::vector<std::uint16_t>{2, 6}), board_.triggerCodes());
}

TEST_F(Receive, NoiseBeforeTheLeaderDoesNotCountAgainstTheFrame) {
    open(130);
    Bytes body = {0x60, 0x60, 248};
    body.resize(251, 0x01);
    const Bytes frame = TestTransport().wrap(BDTPTransport::DATA, 1, body);
    ASSERT_EQ(255u, frame.size());
    // The first burst has 10 + 245 = 255 bytes, as many as receive() asks for. If noise counted
    // towards that limit, the last 10 bytes of the frame would be cut off.
    peer_->send(joined({Bytes(10, 0x11), Bytes(frame.begin(), frame.end() - 10)}));
    peer_->send(Bytes(frame.end() - 10, frame.end()));
    EXPECT_EQ(frame, receive());
}

TEST_F(Receive, OpeningANodeForgetsAHalfGatheredFrame) {
    open(130);
    // A read that never returns, as when the thread is cancelled in it.
    node_.unwindAfterReads(1);
    peer_->send({0x9B, 0x42, 0x60});
    EXPECT_THROW(transport_.receiveBdtpPacket(255), ReadUnwound);
    // The unwound call had no chance to reset its state, so the half frame is still there until
    // the next open.
    EXPECT_EQ(FrameGatherer::CollectingFrame, transport_.receiveState());
    transport_.closeDevice();

    open(129);
    EXPECT_EQ(FrameGatherer::WaitingForLeader, transport_.receiveState());
    peer_->send(POLL);
    EXPECT_EQ(POLL, receive());
}

TEST_F(Receive, SendWritesTheFrameAsOneBurst) {
    open(130);
    // The returned copy is not needed: the frame also stays in the transport, and sendBdtpPacket
    // is told only its length.
    transport_.wrap(BDTPTransport::POLL, 2, {0x60, 0x60, 0x00});
    EXPECT_EQ(7, transport_.sendBdtpPacket(7));
    EXPECT_EQ(POLL, peer_->receive(1s).value_or(Bytes{}));

    // A failed write gives -1, while a transport that was never opened gives 0.
    board_.cable(130).injectWriteErrors(1);
    EXPECT_EQ(-1, transport_.sendBdtpPacket(7));
    TestTransport closed;
    EXPECT_EQ(0, closed.sendBdtpPacket(7));
}

}  // namespace

namespace {

TEST(TransportOpen, ANodeThatRefusesItsTimeOutsIsClosedAndTheSerialiserFreed) {
    sim::TempBoardRoot root;
    root.writeFile("/dev/dlin7", "");  // a plain file: no time-outs to set
    TestTransport transport;
    // The two opens fail at different points: the first file exists but takes no time-outs, the
    // second does not exist. Both must give the serialiser back, which the dopen below proves.
    EXPECT_EQ(0, transport.openDevice(Port::cipSide(7), 100, 500));
    EXPECT_EQ(0, transport.openDevice(Port::cipSide(8), 100, 500));
    const int fd = DeviceComms::instance().dopen("/dev/dlin7", O_RDWR);
    EXPECT_GE(fd, 0) << "the serialiser is still held";
    EXPECT_EQ(0, DeviceComms::instance().dclose(fd));
}

TEST(TransportOpen, EachRolesNodeSaysWhatItsOpenFailedOn) {
    sim::TempBoardRoot root;
    root.writeFile("/dev/dlin7", "");
    Debug::instance().addSwitch(Debug::BDTP_ERRORS);
    struct Case {
        const char* role;
        std::unique_ptr<LinkNode> node;
        std::vector<std::string> lines;
    };
    // Not const, because each node is moved into its transport. The texts differ between the roles
    // even in their spaces, and the first line of each pair belongs to the absent device, the
    // second to the plain file.
    Case cases[] = {
        {"master",
         std::make_unique<LinkNode>(),
         {" BDTPTransport::openDevice: opening dl device failed! /dev/dlin8\n",
          "BDTPTransport::openDevice - dl ioctl READ failed: -1 \n  errno is: "}},
        {"slave",
         std::make_unique<SlaveNode>(Port::cipSide(7)),
         {"BDTPTransport::openDevice: opening dl device failed!/dev/dlin8\n",
          "BDTPTransport::openDevice - dl ioctl failed: -1\n"}},
    };
    for (Case& c : cases) {
        BDTPTransport transport(std::move(c.node));
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, transport.openDevice(Port::cipSide(8), 100, 500));
        EXPECT_EQ(0, transport.openDevice(Port::cipSide(7), 100, 500));
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, out.find(line)) << c.role << ": " << out;
        const int fd = DeviceComms::instance().dopen("/dev/dlin7", O_RDWR);
        EXPECT_GE(fd, 0) << c.role << ": the serialiser is still held";
        EXPECT_EQ(0, DeviceComms::instance().dclose(fd));
    }
}

TEST(TransportOpen, ASlaveWithoutItsNodeEndsAtOnce) {
    sim::TempBoardRoot root;
    ALIInportTxRx port(Port::dovSide(2));
    // Takes the node away before the start. Starting still succeeds; it is the new thread that
    // finds nothing to serve and returns.
    port.reset();
    ASSERT_TRUE(port.startSlaveDaemon());
    // Starts as a value other than null, so that the null checked below can only come from the
    // thread's own return.
    void* result = PTHREAD_CANCELED;
    ASSERT_EQ(0, pthread_join(port.threadId(), &result));
    EXPECT_EQ(nullptr, result);
}

}  // namespace
