/*
 * Plays a scripted or free-running polling station against a DezeduSocket, whose receiver thread
 * answers the frames from the cable. Outgoing packets wait in the socket's queue until a poll
 * fetches them, and incoming data waits until receive() takes it. Scripted tests go step by step:
 * send one frame, then check the answer or its absence before sending the next. The deadline tests
 * put a fake clock in force so that a receive expires on command, while the link itself runs in
 * real time.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comms/ALIInportTxRx.h"
#include "devicelink/ByteArrayOutputStream.h"
#include "devicelink/DezeduSocket.h"
#include "platform/Clock.h"
#include "sim/board/Board.h"
#include "sim/board/LinkPeer.h"
#include "sim/board/PollingDov.h"
#include "sim/board/PollingSession.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using sim::PollingDov;
namespace peer = sim::peer;

// How long an answer may take on a loaded machine; only a failing test waits it out.
constexpr auto ANSWER = 10s;

// The top two bits of the header byte give the frame type and the low six the sequence number, 0
// to 63: POLL | 5 is 0x45, and ACK | 33 is 0xA1. A larger number would spill into the type bits.
constexpr std::uint8_t POLL = 0x40;
constexpr std::uint8_t DATA = 0x00;
constexpr std::uint8_t ACK = 0x80;
constexpr std::uint8_t OUT_OF_BAND = 0xC0;
// Command codes of acknowledge frames. PAYLOAD marks the one that brings data along, here the
// unit's identifier.
constexpr std::uint8_t OK = 1, RETRY = 2, IDLE = 4, BUSY = 8, INVALID = 16, PAYLOAD = 20;
// Header types lie between 0 and 0xC0, so -1 cannot be mistaken for one.
constexpr int NONE = -1;

HalvernUid unitUid() {
    HalvernUid uid;
    uid.setProductionYear(2003);
    uid.setSerialNumber(4321);
    return uid;
}

// Lets the identifier serialise itself, giving the form in which the answer's payload is compared.
// More than eight bytes would make the stream throw.
Bytes uidBytes(const HalvernUid& uid) {
    Ubyte bytes[8] = {};
    ByteArrayOutputStream out(bytes, 8);
    uid.writeTo(out);
    return Bytes(bytes, bytes + 8);
}

// Keeps the texts of what the socket reports on its receiver thread.
class Recorder : public DezeduSocketEventListener {
public:
    void handleEvent(DezeduSocketEvent* event) override {
        // The listener takes over the event and deletes it on return, so its text is taken here
        // instead of keeping the pointer.
        const std::unique_ptr<DezeduSocketEvent> owned(event);
        const std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(text(event->toString()));
    }
    std::vector<std::string> events() const {
        // Returns a copy made under the lock, since the receiver thread may add a text while the
        // test looks at the list.
        const std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};

// A socket on DOV-side port 1 and the polling DOV at the other end.
class LinkResponder : public ::testing::Test {
protected:
    // One frame from the DOV and what the socket answers: a frame of the
    // given type, sequence number and command code, or silence (type NONE).
    struct Step {
        Bytes frame;
        int type;
        // Sequence and command are not looked at when silence is expected, hence the defaults.
        int sequence = 0;
        int command = 0;
    };
    // For example, poll(5, ACK, 5, IDLE) sends header 0x45 and expects an acknowledge numbered 5
    // with command 4.
    static Step poll(std::uint8_t s, int type, int sequence = 0, int command = 0) {
        return {PollingDov::frame(PollingDov::packet(POLL | s, PollingDov::POLL_COMMAND)), type,
                sequence, command};
    }
    // The single payload byte repeats the sequence number, so a packet taken from receive() shows
    // which frame it came from.
    static Step data(std::uint8_t s, int type, int sequence = 0, int command = 0) {
        return {PollingDov::frame(PollingDov::packet(DATA | s, 0x01, {s})), type, sequence,
                command};
    }
    // No answer is expected to an acknowledge. Its effect shows only in how the socket answers a
    // later poll.
    static Step ack(std::uint8_t s, std::uint8_t code) {
        return {PollingDov::frame(PollingDov::packet(ACK | s, code)), NONE};
    }
    static Step outOfBand(std::uint8_t s, std::uint8_t request, int type, int sequence = 0,
                          int command = 0) {
        return {PollingDov::frame(PollingDov::packet(OUT_OF_BAND | s, request)), type, sequence,
                command};
    }

    // Sends the frame and checks the answer, or that none came once the
    // socket is back in its read.
    void run(const Step& step, const std::string& where) {
        if (step.type == NONE) {
            dov_.send(step.frame);
            ASSERT_TRUE(cable_.waitUntilReaderIdle(ANSWER)) << where;
            // A zero wait is enough: once the reader is idle, an answer would already have been
            // written.
            EXPECT_FALSE(dov_.receive(0ms)) << where;
            return;
        }
        const std::optional<peer::Frame> answer = dov_.exchange(step.frame, ANSWER);
        // A fatal assertion leaves only this helper, and the calling test goes on with its next
        // step, so the text in where is needed to tell which step failed.
        ASSERT_TRUE(answer) << where;
        EXPECT_EQ(step.type, answer->type()) << where;
        EXPECT_EQ(step.sequence, answer->sequence()) << where;
        EXPECT_EQ(step.command, answer->command()) << where;
        last_ = *answer;
    }
    // The sequence number 0 is a placeholder, replaced by that of the poll that first fetches the
    // packet. A successful send() takes the packet over; if it throws, the caller still has to
    // delete it.
    static BdtpPacket* outgoing(int command) {
        return new BdtpPacket(DATA, 0, 0x60, 0x60, command);
    }

    sim::Board board_{1, 1};
    sim::Cable& cable_ = board_.cable(1);
    PollingDov dov_{cable_};
    void SetUp() override { open(); }
    // A new socket in place of the last.
    void open() {
        // The old socket must go first. make_unique builds the new one before the assignment
        // destroys the old, so without this line two sockets would have the node open at once.
        socket_.reset();
        socket_ = std::make_unique<DezeduSocket>("/dev/dlout0", uid_);
    }

    HalvernUid uid_ = unitUid();
    std::unique_ptr<DezeduSocket> socket_;
    peer::Frame last_{};
};

TEST_F(LinkResponder, TheStatesAnswerAsTheProtocolSays) {
    struct Case {
        const char* name;
        int queued;  // packets handed to send first
        std::vector<Step> steps;
    };
    // In the third case packets 0x31 and 0x32 are queued. Polls 7, 8 and 9 each fetch 0x31, always
    // numbered 7, because a repeat keeps its first number so that the other end can recognise it.
    // Poll 10 finds the three attempts used up, drops 0x31 and sends 0x32 as number 10. Ack 10
    // clears that, so poll 11 gets Idle. In the first case the Idle answer records number 5, which
    // is why data 5 is then taken for a repeat.
    const Case cases[] = {
        {"an empty queue answers Idle with the poll's number; data with that number is a repeat",
         0,
         {poll(5, ACK, 5, IDLE), data(5, ACK, 5, RETRY), data(6, ACK, 6, OK)}},
        {"the first data is never a repeat; the same number twice is",
         0,
         {data(0, ACK, 0, OK), data(5, ACK, 5, OK), data(5, ACK, 5, RETRY)}},
        {"a packet goes three times, the fourth poll gives it up and answers from the queue",
         2,
         {poll(7, DATA, 7, 0x31), poll(8, DATA, 7, 0x31), poll(9, DATA, 7, 0x31),
          poll(10, DATA, 10, 0x32), ack(10, OK), poll(11, ACK, 11, IDLE)}},
        {"Ack Ok ends the wait; other codes keep the packet pending",
         1,
         {poll(3, DATA, 3, 0x31), ack(3, RETRY), ack(3, BUSY), ack(3, INVALID),
          poll(4, DATA, 3, 0x31), ack(3, OK), poll(4, ACK, 4, IDLE)}},
        {"while waiting, data and identifier requests are answered as ever",
         1,
         {poll(1, DATA, 1, 0x31), data(2, ACK, 2, OK), outOfBand(3, 4, ACK, 3, PAYLOAD), ack(1, OK),
          poll(4, ACK, 4, IDLE)}},
        {"acknowledges out of turn and other out-of-band commands are not answered",
         0,
         {ack(9, OK), outOfBand(3, 5, NONE), poll(6, ACK, 6, IDLE)}},
        {"a bad checksum is answered Invalid with the frame's number",
         0,
         {{PollingDov::withBadChecksum(PollingDov::packet(DATA | 12, 0x01, {1})), ACK, 12, INVALID},
          {PollingDov::withBadChecksum(PollingDov::packet(POLL | 13, PollingDov::POLL_COMMAND)),
           ACK, 13, INVALID},
          data(14, ACK, 14, OK)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new socket per case, so that no queued packet or remembered sequence number carries
        // over from the case before.
        open();
        // Packets are told apart by command code: the first is 0x31, the second 0x32.
        for (int i = 0; i < c.queued; ++i) socket_->send(outgoing(0x31 + i));
        for (size_t i = 0; i < c.steps.size(); ++i) run(c.steps[i], "step " + std::to_string(i));
    }
}

}  // namespace

namespace {

TEST_F(LinkResponder, TheIdentifierAnswerCarriesTheUnitsBytesAndOddFramesArePrinted) {
    const std::optional<peer::Frame> answer = dov_.requestUid(33, ANSWER);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ACK | 33, answer->header);
    EXPECT_EQ(PAYLOAD, answer->command());
    EXPECT_EQ(uidBytes(uid_), answer->payload());

    // Capturing spans both silent steps. When the second returns, the socket's thread is back in
    // its read and has printed both lines.
    testing::internal::CaptureStdout();
    run(ack(2, OK), "acknowledge");
    run(outOfBand(3, 0x2A, NONE), "unknown request");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("DezeduSocket::handleUnexpectedAcknowledge\n"));
    EXPECT_NE(std::string::npos,
              printed.find("DezeduSocket::handleOutOfBandMessage: unhandled packet type: 2a\n"));
}

TEST_F(LinkResponder, ReceivedDataGoesToTheApplicationInOrder) {
    // Both frames are acknowledged before anyone calls receive(), so the packets have to be queued
    // and must come out in order of arrival.
    run(data(1, ACK, 1, OK), "first");
    run(data(2, ACK, 2, OK), "second");
    for (int s : {1, 2}) {
        // The caller owns the packet that receive() returns.
        const std::unique_ptr<BdtpPacket> packet(socket_->receive(2000));
        ASSERT_TRUE(packet);
        EXPECT_EQ(s, packet->getSequenceNumber());
        EXPECT_EQ(s, packet->getPayloadByteAt(0));
    }
    // The time-out passed to the last receive stays readable after it has ended.
    EXPECT_EQ(2000, socket_->getReceiveTimeout());
    EXPECT_FALSE(socket_->isReceiving());
}

// The deadline of a receive runs on the monotonic clock in force.
class ReceiveDeadline : public LinkResponder {
protected:
    // Opens nothing, so a test calls open() itself, with the fake clock already in force.
    void SetUp() override {}
    // A receive on its own thread, once it waits.
    std::future<std::string> waitingReceive(int timeoutMs) {
        // The future of std::async blocks in its destructor until the thread ends, so a test has
        // to bring its receive to an end by data, by the clock or by closing.
        std::future<std::string> result = std::async(std::launch::async, [this, timeoutMs] {
            std::string got;
            const std::string failure = thrown([&] {
                const std::unique_ptr<BdtpPacket> packet(socket_->receive(timeoutMs));
                got = text(packet->toString());
            });
            // The helper gives this fixed text when the call did not throw. One string thus
            // carries either the packet or the exception.
            return failure == "nothing thrown" ? got : failure;
        });
        // This guard uses the real clock, since the fake one moves only when a test advances it.
        // Without the wait, a test could advance the clock before the receive had started, and the
        // deadline would then lie too late.
        const auto deadline = std::chrono::steady_clock::now() + ANSWER;
        while (!socket_->isReceiving() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(socket_->isReceiving());
        return result;
    }

    // Declared before scoped_, which refers to it, so the clock is built first and destroyed last.
    sim::FakeClock clock_;
    platform::ScopedClock scoped_{clock_};
};

TEST_F(ReceiveDeadline, AReceiveEndsOnlyOnceItsDeadlinePassedAndTheNextWaitsAfresh) {
    open();
    std::future<std::string> first = waitingReceive(300);
    // Link time-outs go by in real time while the clock stands.
    ASSERT_TRUE(cable_.waitUntilReaderIdle(ANSWER));
    run(poll(1, ACK, 1, IDLE), "poll while waiting");
    ASSERT_TRUE(cable_.waitUntilReaderIdle(ANSWER));
    // The poll was answered, yet the receive is still waiting: neither real time nor traffic
    // without data may end it.
    EXPECT_EQ(std::future_status::timeout, first.wait_for(0ms));
    // Advancing by exactly the time-out is enough; a deadline that has just been reached counts as
    // passed.
    clock_.advance(300ms);
    EXPECT_EQ("InterruptedIoException {message: DezeduSocket::receive}", first.get());

    // This deadline has to count from the advanced clock. One left over from the first receive
    // would already have passed and would end the call at once.
    std::future<std::string> second = waitingReceive(300);
    ASSERT_TRUE(cable_.waitUntilReaderIdle(ANSWER));
    ASSERT_TRUE(cable_.waitUntilReaderIdle(ANSWER));
    run(data(4, ACK, 4, OK), "data");
    // The numbers are hexadecimal: header 4, the two addresses 60, length 2 for command and
    // payload together, command 1 and payload 4.
    EXPECT_EQ("BdtpPacket [4 60 60 2 1 4]", second.get());
}

TEST_F(ReceiveDeadline, AnAnswerWhoseWriteTimesOutIsLostWithoutEndingAWaitingReceive) {
    open();
    std::future<std::string> waiting = waitingReceive(300);
    // The next write takes 0 bytes, which the stream treats as a time-out. The poll therefore goes
    // unanswered, but the receiver thread must survive to accept the data after it.
    cable_.injectShortWrites(1, 0);
    run(poll(1, NONE), "the answer timed out");
    run(data(2, ACK, 2, OK), "data");
    EXPECT_EQ("BdtpPacket [2 60 60 2 1 2]", waiting.get());
}

TEST_F(ReceiveDeadline, ClosingEndsAWaitingReceiveAndFreesTheNodeForTheLinkLayer) {
    open();
    // With -1 there is no deadline, so only the close can end this receive. The waiting call gets
    // InterruptedIoException, while calls made after the close get IoException.
    std::future<std::string> waiting = waitingReceive(-1);
    socket_->close();
    EXPECT_EQ("InterruptedIoException {message: DezeduSocket::receive}", waiting.get());
    EXPECT_EQ(0, cable_.openNodes());
    socket_->close();
    EXPECT_EQ("IoException {message: DezeduSocket::checkStatus}",
              thrown([&] { socket_->receive(); }));
    // Kept in a variable because the refused send() does not take the packet over.
    BdtpPacket* refused = outgoing(0x31);
    EXPECT_EQ("IoException {message: DezeduSocket::checkStatus}",
              thrown([&] { socket_->send(refused); }));
    delete refused;
    // The socket is gone before the link-layer daemon starts on the same port. Its Idle answer to
    // poll 5 shows that the node can be used again.
    socket_.reset();

    ALIInportTxRx slave(Port::dovSide(0));
    slave.reset();
    ASSERT_TRUE(slave.startSlaveDaemon());
    sim::FakeDov station(cable_);
    EXPECT_EQ(peer::ackFrame(5, IDLE), station.poll(5, ANSWER).value_or(Bytes{}));
    // Cancelling only asks the thread to end. The join waits until it has, before slave leaves
    // scope.
    pthread_cancel(slave.threadId());
    pthread_join(slave.threadId(), nullptr);
    slave.thread().forget();
}

TEST_F(LinkResponder, EventsReachTheirListenersOnlyWhenSwitchedOn) {
    Recorder first, second;
    socket_->addEventListener(&first);
    // Adding the same listener twice has no further effect: the list expected below holds each
    // event once.
    socket_->addEventListener(&first);
    socket_->addEventListener(&second);
    socket_->send(outgoing(0x31));
    const Step badChecksum{PollingDov::withBadChecksum(PollingDov::packet(DATA | 12, 0x01)), ACK,
                           12, INVALID};
    // Three polls use up the attempts for packet number 1. The fourth gives it up, the moment at
    // which the failure event is due, and finds the queue empty.
    const std::vector<Step> giveUp = {poll(1, DATA, 1, 0x31), poll(2, DATA, 1, 0x31),
                                      poll(3, DATA, 1, 0x31), poll(4, ACK, 4, IDLE)};
    for (const Step& step : giveUp) run(step, "switched off");
    run(badChecksum, "switched off");
    EXPECT_TRUE(first.events().empty());

    socket_->setFailedToSendEventEnabled(1);
    socket_->setInvalidChecksumEventEnabled(1);
    // The second listener is removed before any event is switched on, so its list must stay empty.
    socket_->removeEventListener(&second);
    socket_->send(outgoing(0x31));
    for (const Step& step : giveUp) run(step, "switched on");
    run(badChecksum, "switched on");
    EXPECT_EQ(
        (std::vector<std::string>{"DezeduSocketEvent [FAILED_TO_SEND BdtpPacket [1 60 60 1 31]]",
                                  "DezeduSocketEvent [INVALID_CHECKSUM]"}),
        first.events());
    EXPECT_TRUE(second.events().empty());
    EXPECT_EQ("IllegalArgumentException {message: DezeduSocketEvent::<init>}",
              thrown([] { DezeduSocketEvent event(3, "x"); }));
}

TEST_F(LinkResponder, SettingsRefuseWhatTheyCannotTake) {
    EXPECT_FALSE(socket_->isMaster());
    EXPECT_EQ("RuntimeException {message: DezeduSocket::setSequenceNumber: not a master}",
              thrown([&] { socket_->setSequenceNumber(3); }));
    EXPECT_EQ("IllegalArgumentException {message: DezeduSocket::setMaxNumberOfSendAttempts}",
              thrown([&] { socket_->setMaxNumberOfSendAttempts(0); }));
    // The role follows from the device: this node makes a master, /dev/dlout0 does not. Only a
    // master may set its sequence number, and 63 is the largest that fits the six bits.
    DezeduSocket master("/dev/dlin0", uid_);
    EXPECT_TRUE(master.isMaster());
    master.setSequenceNumber(63);
    EXPECT_EQ("IllegalArgumentException {message: DezeduSocket::setSequenceNumber}",
              thrown([&] { master.setSequenceNumber(64); }));

    // With one attempt allowed, the very next poll gives the packet up instead of repeating it.
    socket_->setMaxNumberOfSendAttempts(1);
    socket_->send(outgoing(0x31));
    run(poll(1, DATA, 1, 0x31), "the one transmission");
    run(poll(2, ACK, 2, IDLE), "given up");

    // Given up, and the idle answer to that poll fails: nothing is pending,
    // and the next poll is answered as in the standard state.
    socket_->send(outgoing(0x32));
    run(poll(3, DATA, 3, 0x32), "sent once");
    cable_.injectWriteErrors(1);
    run(poll(4, NONE), "the idle answer fails");
    run(poll(5, ACK, 5, IDLE), "answered idle");
}

}  // namespace

namespace {

// The socket against a DOV that keeps polling on its own, misbehaving now and then.
TEST_F(LinkResponder, PacketsCrossOnceEachWayUnderAPollingDov) {
    // From here frames flow without the test's steps. A lost acknowledge makes the socket send a
    // packet again, yet waitForData must show 0x31 and 0x32 once each and in order.
    sim::PollingSession dov(cable_, ANSWER);
    socket_->send(outgoing(0x31));
    dov.loseNextAcknowledge();
    socket_->send(outgoing(0x32));
    for (std::uint8_t command : {0x31, 0x32}) {
        const std::optional<peer::Frame> frame = dov.waitForData(ANSWER);
        ASSERT_TRUE(frame);
        EXPECT_EQ(command, frame->command());
    }

    // The disturbances are armed before the packets are queued. The receives below must still
    // yield 0x05 and then 0x06, with no loss and no duplicate between them.
    dov.corruptNextFrame();
    dov.queue(0x05, {1});
    dov.repeatNextPoll();
    dov.queue(0x06, {2});
    for (int command : {0x05, 0x06}) {
        const std::unique_ptr<BdtpPacket> packet(socket_->receive(10000));
        ASSERT_TRUE(packet);
        EXPECT_EQ(command, packet->getCommandCode());
    }
    ASSERT_TRUE(dov.waitUntilSent(ANSWER));
    socket_->send(outgoing(0x33));
    const std::optional<peer::Frame> last = dov.waitForData(ANSWER);
    ASSERT_TRUE(last);
    EXPECT_EQ(0x33, last->command());
    // A repeat passed on as new data would show up here or in place of 0x33 above.
    EXPECT_FALSE(dov.waitForData(0ms));
}

}  // namespace
