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
    DebugLog(Debug::BDTP_ALL) << " BDTPSlave::" << (received != 0 ? "Received from BDTP" : "Transmitted from BDTP")
                              << " @ Time [" << now.tv_sec << "." << now.tv_usec << "]";
}

int BDTPSlave::sendAppPacket(const std::uint8_t* bytes, int length) {
    const int pushed = transmitQueue_->pushBuffer(bytes, length);
    if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(0);
    if (pushed == 0) {
        DebugLog(Debug::CRITICAL_ERRORS) << "BDTPSlave::sendAppPacket() 0x" << std::hex << std::uppercase << length
                                         << " Raw Bytes Failed to Queue on SlavePort.";
    }
    return pushed;
}

int BDTPSlave::getAppPacket(std::uint8_t* out, int capacity) {
    if (capacity < receiveQueue_->slotSize() || receiveQueue_->hasData() == 0) return 0;
    const int length = receiveQueue_->popBuffer(out);
    if (length == 0) return 0;
    DebugLog(Debug::BDTP_ALL) << "BDTPSlave::getAppPacket() Pushed onto App Queue";
    if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(1);
    return length;
}

unsigned BDTPSlave::prepareAppPacketForBdtp() {
    std::uint8_t* packet = link_.packetBuffer();
    std::uint32_t resets = 0;
    const int length = transmitQueue_->peekBuffer(packet, resets);
    if (length == 0) return 0;
    const unsigned frameLength = link_.wrapPacket(BDTPTransport::DATA, static_cast<unsigned>(length));
    if (frameLength == 0 && BDTPTransport::fitsFrame(packet, length)) {
        // The answer carries the poll's number, and at this one the checksum
        // needs an escape, one byte more than the frame holds. Another number
        // gives another checksum (at most four in a row need escaping): the
        // packet keeps its place for the next poll.
        DebugLog(Debug::BDTP_WARNINGS) << "BDTPSlave::prepareAppPacketForBdtp()  -  a packet of " << length
                                       << " bytes waits for the next poll: no frame at sequence 0x" << std::hex
                                       << std::uppercase << static_cast<unsigned>(link_.currentSequence());
        return 0;
    }
    // Sent now, or never: a packet that fits no frame cannot be queued here.
    transmitQueue_->dropOldest(resets);
    if (frameLength != 0) {
        DebugLog(Debug::BDTP_ALL) << "BDTPSlave::prepareAppPacketForBdtp() 0x" << std::hex << std::uppercase
                                  << frameLength << " Bytes prepared for Tx on SlavePort.";
    }
    return frameLength;
}

int BDTPSlave::transmitPacket(unsigned length) { return transmit(link_.frameBuffer(), length); }

int BDTPSlave::transmit(const std::uint8_t* frame, unsigned length) {
    int sent = 0;
    for (int attempts = 3; attempts > 0; --attempts) {
        sent = link_.writeFrame(frame, length);
        if (sent == static_cast<int>(length)) return sent;
        DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
        DebugLog(Debug::BDTP_ERRORS) << "BDTPSlave::transmitPacket() - incorrect number of bytes transmitted." << sent
                                     << " / " << length << " sent on ";
        DebugLog(Debug::BDTP_ERRORS) << link_.pathLine();
        DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
        platform::clock().sleepFor(std::chrono::microseconds(20000));
        DebugLog(Debug::BDTP_ERRORS) << "BDTPSlave:: transmitPacket() retrying now...";
    }
    return sent;
}

unsigned BDTPSlave::frameAnswer(std::uint8_t code) {
    BDTPTransport::buildAck(link_.packetBuffer(), code);
    return link_.wrapInto(answerFrame_, BDTPTransport::ACK, link_.packetBuffer(), 4);
}

int BDTPSlave::answer(std::uint8_t code) { return transmit(answerFrame_, frameAnswer(code)); }

int BDTPSlave::answerInvalid() {
    // Like every answer it carries the number of the frame it answers, read
    // from that frame's header, although an invalid frame leaves the
    // sequence bookkeeping as it was.
    const std::uint8_t kept = link_.currentSequence();
    link_.setCurrentSequence(link_.receivedHeader() & 0x3F);
    const int sent = answer(BDTPTransport::ACK_INVALID);
    link_.setCurrentSequence(kept);
    return sent;
}

void BDTPSlave::slaveDaemon() {
    // The length of the last data frame answered, which the frame buffer
    // still holds; 0 before the first.
    unsigned resendLength = 0;
    int state = WaitFrame;
    int lastAnswerWasData = 0;
    // The first frame after a start is new whatever its number: the numbers
    // kept from before belong to another conversation.
    bool firstFrame = true;
    unsigned receivedLength = 0;
    LinkSequence saved;

    // Cancellation is acted on only in the read of the next frame: a frame
    // is answered whole, with no lock taken for it.
    cancelOnlyWhileWaiting();
    DebugLog(Debug::CRITICAL_ERRORS) << "BDTPSlace::slaveDaemon() : pid = " << getpid();
    SlaveCleanup cleanup(link_);
    if (link_.openDevice(link_.node().port(), -1, 200) == 0) {
        DebugLog(Debug::BDTP_ERRORS) << "BDTPSlave::SlaveDaemon()  -  failed to open device " << link_.node().path();
        return;
    }

    for (;;) {
        switch (state) {
        case WaitFrame: {
            unsigned n = link_.receiveBdtpPacket(BDTPTransport::FRAME_SIZE);
            if (n == 0) break;
            saved = link_.sequence();
            receivedLength = link_.verifyAndUnwrap(n);
            if (receivedLength == 0) break;
            if (link_.isValid() == 0) {
                DebugLog(Debug::BDTP_ERRORS) << "slaveDaemon: InvalidPacket Received!";
                const int sent = answerInvalid();
                DebugLog(Debug::BDTP_ALL) << "slaveDaemon: InvalidAck num sent " << sent;
                break;
            }
            if (link_.isPollPacket()) {
                state = PollReceived;
            } else if (link_.isDataPacket()) {
                state = DataReceived;
            }
            break;
        }
        case PollReceived: {
            const bool repeated = !firstFrame && link_.currentSequence() == link_.previousSequence();
            firstFrame = false;
            state = repeated && lastAnswerWasData ? Resend : AnswerPoll;
            break;
        }
        case AnswerPoll:
            state = transmitQueue_->hasData() ? SendData : SendIdle;
            break;
        case SendIdle:
            answer(BDTPTransport::ACK_IDLE);
            lastAnswerWasData = 0;
            state = WaitFrame;
            break;
        case SendData: {
            const std::uint8_t* frame = link_.frameBuffer();
            unsigned length = prepareAppPacketForBdtp();
            if (length != 0) {
                resendLength = length;
                lastAnswerWasData = 1;
            } else {
                frame = answerFrame_;
                length = frameAnswer(BDTPTransport::ACK_IDLE);
                lastAnswerWasData = 0;
            }
            DebugLog(Debug::BDTP_ALL) << "BDTPSlave::SlaveDaemon  -  Sending now:";
            if (Debug::instance().isSet(Debug::BDTP_ALL)) logTimestamp(0);
            const int sent = transmit(frame, length);
            if (sent > 0) {
                DebugLog(Debug::BDTP_ALL) << "BDTPSlave::slaveDaemon() " << "Sent " << sent << " bytes out of a total "
                                          << length << " bytes on BDTP.";
            } else {
                DebugLog(Debug::CRITICAL_ERRORS) << "BDTPSlave::slaveDaemon()  -  " << "Failed to send queued bytes.";
            }
            state = WaitFrame;
            break;
        }
        case Resend:
            if (resendLength == 0) {
                answer(BDTPTransport::ACK_IDLE);
            } else {
                transmitPacket(resendLength);
            }
            state = WaitFrame;
            break;
        case DataReceived: {
            // The start flag is cleared once the frame is answered, so that
            // a retransmission of a frame that could not be queued is new.
            const bool repeated = !firstFrame && link_.currentSequence() == link_.previousSequence();
            state = repeated ? AckDuplicate : QueueData;
            break;
        }
        case AckDuplicate:
            firstFrame = false;
            answer(BDTPTransport::ACK_RETRY);
            state = WaitFrame;
            break;
        case QueueData:
            if (receiveQueue_->pushBuffer(link_.packetBuffer(), static_cast<int>(receivedLength)) == 1) {
                DebugLog(Debug::BDTP_ALL) << "slaveDaemon:Pushed " << receivedLength << " bytes onto slave Rx Queue.";
                firstFrame = false;
                answer(BDTPTransport::ACK_OK);
            } else {
                DebugLog(Debug::CRITICAL_ERRORS) << "slaveDaemon: Error! cannot queue new pkt" << " : "
                                                 << receivedLength;
                // Unanswered: the station sends it again, and that must count as new.
                link_.setSequence(saved);
            }
            state = WaitFrame;
            break;
        default:
            state = WaitFrame;
            break;
        }
    }
}
