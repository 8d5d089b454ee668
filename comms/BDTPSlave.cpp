/*
 * Answers a station's frames on a DOV-side link with a state engine run by slaveDaemon. waitFrame
 * reads and checks a frame, then a chain of states answers it and returns to waiting. Polls are
 * served from the transmit queue and data goes into the receive queue, while sendAppPacket and
 * getAppPacket are the other ends of those queues. Two buffers keep repetition possible: the last
 * data frame stays in the transport's frame buffer, and acknowledges are built in answerFrame_.
 * Sequence numbers decide whether a frame is new or a repetition.
 */
#include "comms/BDTPSlave.h"

#include <sys/time.h>
#include <unistd.h>

#include <chrono>

#include "comms/Cancellation.h"
#include "comms/SlaveNode.h"
#include "diag/DebugLog.h"
#include "platform/Clock.h"

namespace {

// Runs when the slave thread ends, by cancellation included: closes the
// node, so that another user (the firmware update) can open it.
class SlaveCleanup {
public:
    // Holds a reference, so the transport must outlive this object; in slaveDaemon it is a member
    // of the slave, and the guard is a local.
    explicit SlaveCleanup(BDTPTransport& link) : link_(link) {}
    SlaveCleanup(const SlaveCleanup&) = delete;
    SlaveCleanup& operator=(const SlaveCleanup&) = delete;
    ~SlaveCleanup() { link_.closeDevice(); }

private:
    BDTPTransport& link_;
};

}  // namespace

BDTPSlave::BDTPSlave(const Port& port)
    : link_(std::make_unique<SlaveNode>(port)),
      transmitQueue_(std::make_unique<MonitoredQueue>(QUEUE_SLOTS, BDTPTransport::FRAME_SIZE)),
      receiveQueue_(std::make_unique<MonitoredQueue>(QUEUE_SLOTS, BDTPTransport::FRAME_SIZE)) {}

BDTPSlave::~BDTPSlave() = default;

void BDTPSlave::logTimestamp(int received) const {
    timeval now{};
    gettimeofday(&now, nullptr);
    DebugLog(Debug::BDTP_ALL) << " BDTPSlave::"
                              << (received != 0 ? "Received from BDTP" : "Transmitted from BDTP")
                              << " @ Time [" << now.tv_sec << "." << now.tv_usec << "]";
}

// Only queues the packet: nothing is written to the link until the station polls. The result is
// that of the push, so a 0 means the packet was not taken and the caller still has to deal with
// it.
int BDTPSlave::sendAppPacket(const std::uint8_t* bytes, int length) {
    const int pushed = transmitQueue_->pushBuffer(bytes, length);
    if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(0);
    if (pushed == 0) {
        DebugLog(Debug::CRITICAL_ERRORS)
            << "BDTPSlave::sendAppPacket() 0x" << std::hex << std::uppercase << length
            << " Raw Bytes Failed to Queue on SlavePort.";
    }
    return pushed;
}

int BDTPSlave::getAppPacket(std::uint8_t* out, int capacity) {
    // popBuffer is not told the size of out, so a buffer smaller than a whole slot is refused
    // before anything is taken, even if the waiting packet is short.
    if (capacity < receiveQueue_->slotSize() || receiveQueue_->hasData() == 0) return 0;
    const int length = receiveQueue_->popBuffer(out);
    if (length == 0) return 0;
    DebugLog(Debug::BDTP_ALL) << "BDTPSlave::getAppPacket() Pushed onto App Queue";
    if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(1);
    return length;
}

// Copies the oldest packet without removing it, frames it, and removes it only when its fate is
// settled. A return of 0 can mean an empty queue, a packet left for the next poll, or one dropped
// because it fits no frame.
unsigned BDTPSlave::prepareAppPacketForBdtp() {
    std::uint8_t* packet = link_.packetBuffer();
    std::uint32_t resets = 0;
    const int length = transmitQueue_->peekBuffer(packet, resets);
    if (length == 0) return 0;
    const unsigned frameLength =
        link_.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(length));
    // Tells the two reasons for a failed wrap apart: a packet that fits in principle waits for
    // another number, while one that can never fit falls through and is dropped, so that it does
    // not block those behind it.
    if (frameLength == 0 && BDTPTransport::fitsFrame(packet, length)) {
        // The answer carries the poll's number, and at this one the checksum
        // needs an escape, one byte more than the frame holds. Another number
        // gives another checksum (at most four in a row need escaping): the
        // packet keeps its place for the next poll.
        DebugLog(Debug::BDTP_WARNINGS)
            << "BDTPSlave::prepareAppPacketForBdtp()  -  a packet of " << length
            << " bytes waits for the next poll: no frame at sequence 0x" << std::hex
            << std::uppercase << static_cast<unsigned>(link_.currentSequence());
        return 0;
    }
    // Sent now, or never: a packet that fits no frame cannot be queued here.
    transmitQueue_->dropOldest(resets);
    if (frameLength != 0) {
        DebugLog(Debug::BDTP_ALL) << "BDTPSlave::prepareAppPacketForBdtp() 0x" << std::hex
                                  << std::uppercase << frameLength
                                  << " Bytes prepared for Tx on SlavePort.";
    }
    return frameLength;
}

int BDTPSlave::transmitPacket(unsigned length) {
    return transmit(link_.frameBuffer(), length);
}

// Each attempt writes the frame again from its first byte, not from where the last one stopped.
// After three short writes the last count is returned, and the pauses alone have then cost 60 ms.
int BDTPSlave::transmit(const std::uint8_t* frame, unsigned length) {
    int sent = 0;
    for (int attempts = 3; attempts > 0; --attempts) {
        sent = link_.writeFrame(frame, length);
        if (sent == static_cast<int>(length)) return sent;
        pauseAfterShortWrite(sent, length);
    }
    return sent;
}

void BDTPSlave::pauseAfterShortWrite(int sent, unsigned length) {
    DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
    DebugLog(Debug::BDTP_ERRORS)
        << "BDTPSlave::transmitPacket() - incorrect number of bytes transmitted." << sent << " / "
        << length << " sent on ";
    DebugLog(Debug::BDTP_ERRORS) << link_.pathLine();
    DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
    platform::clock().sleepFor(std::chrono::microseconds(20000));
    DebugLog(Debug::BDTP_ERRORS) << "BDTPSlave:: transmitPacket() retrying now...";
}

// Builds the acknowledge in the packet buffer, so a received body still lying there is lost:
// callers must have finished with it. The framed result goes to answerFrame_ and leaves the last
// data frame untouched for a resend.
unsigned BDTPSlave::frameAnswer(std::uint8_t code) {
    BDTPTransport::buildAck(link_.packetBuffer(), code);
    return link_.wrapInto(answerFrame_, BDTPTransport::ACK, link_.packetBuffer(), 4);
}

int BDTPSlave::answer(std::uint8_t code) {
    return transmit(answerFrame_, frameAnswer(code));
}

void BDTPSlave::answerInvalid() {
    DebugLog(Debug::BDTP_ERRORS) << "slaveDaemon: InvalidPacket Received!";
    // Like every answer it carries the number of the frame it answers, read
    // from that frame's header, although an invalid frame leaves the
    // sequence bookkeeping as it was.
    const std::uint8_t kept = link_.currentSequence();
    // The low six bits of the header are the number: a header of 0x45 is answered with number 5.
    link_.setCurrentSequence(link_.receivedHeader() & 0x3F);
    const int sent = answer(BDTPTransport::ACK_INVALID);
    // Without this the rejected frame's number would stay current, and its good retransmission
    // could pass for a duplicate in isRepeat, to be acknowledged without ever being queued.
    link_.setCurrentSequence(kept);
    DebugLog(Debug::BDTP_ALL) << "slaveDaemon: InvalidAck num sent " << sent;
}

// The caller's thread stays in here for good once the node is open. A new start forgets the old
// conversation, so the first frame is not mistaken for a repetition.
void BDTPSlave::slaveDaemon() {
    conversation_ = Conversation{};
    // Cancellation is acted on only in the read of the next frame: a frame
    // is answered whole, with no lock taken for it.
    cancelOnlyWhileWaiting();
    DebugLog(Debug::CRITICAL_ERRORS) << "BDTPSlace::slaveDaemon() : pid = " << getpid();
    // Created before the node is opened, so the close also runs on the early return after a failed
    // open.
    SlaveCleanup cleanup(link_);
    if (link_.openDevice(link_.node().port(), -1, 200) == 0) {
        DebugLog(Debug::BDTP_ERRORS)
            << "BDTPSlave::SlaveDaemon()  -  failed to open device " << link_.node().path();
        return;
    }
    State state = WaitFrame;
    // Each pass runs one state. A new poll goes from WaitFrame through PollReceived and AnswerPoll
    // to SendIdle or SendData, and then back to WaitFrame.
    for (;;) {
        switch (state) {
            case WaitFrame:
                state = waitFrame();
                break;
            case PollReceived:
                state = pollReceived();
                break;
            case AnswerPoll:
                state = answerPoll();
                break;
            case SendIdle:
                state = sendIdle();
                break;
            case SendData:
                state = sendData();
                break;
            case Resend:
                state = resend();
                break;
            case DataReceived:
                state = dataReceived();
                break;
            case AckDuplicate:
                state = ackDuplicate();
                break;
            case QueueData:
                state = queueData();
                break;
        }
    }
}

// Compares the number of the frame just unwrapped with that of the one before: 6 after 5 is new, 5
// after 5 is a repetition.
bool BDTPSlave::isRepeat() const {
    return !conversation_.firstFrame && link_.currentSequence() == link_.previousSequence();
}

BDTPSlave::State BDTPSlave::waitFrame() {
    const unsigned n = link_.receiveBdtpPacket(BDTPTransport::FRAME_SIZE);
    if (n == 0) return WaitFrame;
    // Must be saved before verifyAndUnwrap, which moves the sequence numbers on; queueData needs
    // the earlier ones if it cannot store the frame.
    conversation_.before = link_.sequence();
    conversation_.receivedLength = link_.verifyAndUnwrap(n);
    // Nothing was unwrapped, so there is no frame to answer. This comes before the validity check,
    // so such input does not even get an Invalid.
    if (conversation_.receivedLength == 0) return WaitFrame;
    if (link_.isValid() == 0) {
        answerInvalid();
        return WaitFrame;
    }
    if (link_.isPollPacket()) return PollReceived;
    if (link_.isDataPacket()) return DataReceived;
    // An acknowledge or another kind of frame gets no answer.
    return WaitFrame;
}

BDTPSlave::State BDTPSlave::pollReceived() {
    // Evaluated before the start flag is cleared, since isRepeat reads that flag.
    const bool repeated = isRepeat();
    conversation_.firstFrame = false;
    // If poll 7 was answered with data and comes again, the answer was lost and the same frame is
    // sent once more; poll 8 gets the next packet. A repeated poll that was answered idle is
    // treated as new, so data queued since then can go out.
    return repeated && conversation_.lastAnswerWasData ? Resend : AnswerPoll;
}

BDTPSlave::State BDTPSlave::answerPoll() {
    return transmitQueue_->hasData() ? SendData : SendIdle;
}

BDTPSlave::State BDTPSlave::sendIdle() {
    answer(BDTPTransport::ACK_IDLE);
    conversation_.lastAnswerWasData = false;
    return WaitFrame;
}

BDTPSlave::State BDTPSlave::sendData() {
    const std::uint8_t* frame = link_.frameBuffer();
    // Can give 0 even though answerPoll saw data, for instance when the packet has to wait for
    // another number. The poll must still be answered, so an idle acknowledge goes out instead.
    unsigned length = prepareAppPacketForBdtp();
    if (length != 0) {
        // Recorded before the write. The packet has already left the queue, so if the write fails,
        // the frame buffer holds the only copy here, and a repeated poll sends it through resend.
        conversation_.resendLength = length;
        conversation_.lastAnswerWasData = true;
    } else {
        frame = answerFrame_;
        length = frameAnswer(BDTPTransport::ACK_IDLE);
        conversation_.lastAnswerWasData = false;
    }
    DebugLog(Debug::BDTP_ALL) << "BDTPSlave::SlaveDaemon  -  Sending now:";
    if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(0);
    const int sent = transmit(frame, length);
    if (sent > 0) {
        DebugLog(Debug::BDTP_ALL) << "BDTPSlave::slaveDaemon() "
                                  << "Sent " << sent << " bytes out of a total " << length
                                  << " bytes on BDTP.";
    } else {
        DebugLog(Debug::CRITICAL_ERRORS) << "BDTPSlave::slaveDaemon()  -  "
                                         << "Failed to send queued bytes.";
    }
    return WaitFrame;
}

// Sends the stored frame as it stands, old sequence number included, which fits because the
// repeated poll carries that same number.
BDTPSlave::State BDTPSlave::resend() {
    if (conversation_.resendLength == 0) {
        answer(BDTPTransport::ACK_IDLE);
    } else {
        transmitPacket(conversation_.resendLength);
    }
    return WaitFrame;
}

BDTPSlave::State BDTPSlave::dataReceived() {
    // The start flag is cleared once the frame is answered, so that a
    // retransmission of a frame that could not be queued is new.
    return isRepeat() ? AckDuplicate : QueueData;
}

// The packet was queued when its frame first arrived, and only the acknowledge went missing.
// Answering without queueing keeps it from being delivered twice.
BDTPSlave::State BDTPSlave::ackDuplicate() {
    conversation_.firstFrame = false;
    answer(BDTPTransport::ACK_RETRY);
    return WaitFrame;
}

BDTPSlave::State BDTPSlave::queueData() {
    const unsigned length = conversation_.receivedLength;
    // The push comes before the answer for two reasons: ACK_OK promises that the packet is stored,
    // and building the answer overwrites the packet buffer.
    if (receiveQueue_->pushBuffer(link_.packetBuffer(), static_cast<int>(length)) == 1) {
        DebugLog(Debug::BDTP_ALL) << "slaveDaemon:Pushed " << length
                                  << " bytes onto slave Rx Queue.";
        conversation_.firstFrame = false;
        answer(BDTPTransport::ACK_OK);
    } else {
        // Suppose the current number is 4 and frame 5 finds the queue full. The numbers go back to
        // 4, so when 5 is sent again it differs from its predecessor and is queued, where it would
        // otherwise be acknowledged as a duplicate and lost.
        DebugLog(Debug::CRITICAL_ERRORS) << "slaveDaemon: Error! cannot queue new pkt"
                                         << " : " << length;
        // Unanswered: the station sends it again, and that must count as new.
        link_.setSequence(conversation_.before);
    }
    return WaitFrame;
}
