/*
 * Carries one exchange with a CIP-side device, a data packet or a poll, through up to three
 * attempts on one sequence number. sendAppPacket and getAppPacket clear the state of the exchange,
 * take the transport lock, choose a new number and hand the frame to msgSend. That loop writes the
 * frame, lets readReply find the matching reply and procDataReceived act on it, and asks
 * isAvailable before a repetition. The methods share their findings through members: attempts_ at
 * its maximum means failure, linkStatus_ holds the outcome, and packetKept_ tells the caller to
 * hold on to its packet.
 */
#include "comms/BDTPMaster.h"

#include <chrono>

#include "diag/DebugLog.h"
#include "platform/Clock.h"

BDTPMaster::BDTPMaster(PortQueries& queries) : queries_(queries) {}

// The totals cover the object's whole life and are written in hexadecimal, so 1F stands for 31.
// Invalid acknowledges have no counter and do not show up here.
BDTPMaster::~BDTPMaster() {
    DebugLog(DebugLog::ALWAYS) << "AckOkCount = " << std::hex << std::uppercase << ackOkCount_;
    DebugLog(DebugLog::ALWAYS) << "AckIdleCount = " << std::hex << std::uppercase << ackIdleCount_;
    DebugLog(DebugLog::ALWAYS) << "AckRetryCount = " << std::hex << std::uppercase
                               << ackRetryCount_;
    DebugLog(DebugLog::ALWAYS) << "AckOtherCount = " << std::hex << std::uppercase
                               << ackOtherCount_;
}

// A return of 0 has two meanings, which the caller tells apart with isPacketKept: the packet is
// given up, or it must stay first in its queue.
int BDTPMaster::sendAppPacket(const std::uint8_t* bytes, int length, int port,
                              MonitoredQueue& received) {
    done_ = 0;
    attempts_ = 0;
    receivedLength_ = 0;
    // Set before the lock is tried, so that a failed lock leaves the packet with the caller. Once
    // the lock is held the flag is cleared, and a packet of impossible length is then refused for
    // good instead of blocking the queue on each sweep.
    packetKept_ = true;
    LockHolder hold(transportLock_);
    if (!hold.held()) return 0;
    packetKept_ = false;
    if (length <= 0 || length > BDTPTransport::FRAME_SIZE) return 0;
    receiveQueue_ = &received;
    appPacket_ = bytes;
    appLength_ = static_cast<std::uint32_t>(length);
    sendingData_ = true;
    // A packet that fills a frame whole may need an escaped checksum, one
    // byte too many, at the next number; the device takes any new number, so
    // the first that fits is taken.
    unsigned frameLength = 0;
    // The number moves on once per new frame, not per attempt: the device recognises a repetition
    // by its unchanged number. If number 7 leaves no room for the checksum, wrapBody gives 0 and 8
    // is tried, up to five numbers in all.
    for (int numbers = 0; frameLength == 0 && numbers < SEQUENCES_FOR_A_FRAME; ++numbers) {
        BDTPTransport::incrementSequence(mySequence_);
        link_.setCurrentSequence(mySequence_);
        frameLength = link_.wrapBody(BDTPTransport::DATA, appPacket_, appLength_);
    }
    // Any completed exchange counts as delivery, a Retry acknowledge included: the slave answers
    // that to a duplicate, so it already has the packet from an earlier attempt.
    int result = frameLength != 0 && msgSend(frameLength, port) != 0 ? 1 : 0;
    // A reply on the third attempt still finds attempts_ at 2. The value 3 is reached only when
    // the last attempt failed or when msgSend gave up early and set it.
    if (attempts_ >= MAX_ATTEMPTS) {
        linkStatus_ = FAILED;
        result = 0;
    }
    appPacket_ = nullptr;
    return result;
}

// The result comes from receivedLength_, which procDataReceived sets once the packet is in the
// queue. An idle answer, a failed exchange and a full receive queue therefore all return 0.
int BDTPMaster::getAppPacket(MonitoredQueue& received, int port) {
    done_ = 0;
    attempts_ = 0;
    receivedLength_ = 0;
    LockHolder hold(transportLock_);
    if (!hold.held()) return 0;
    receiveQueue_ = &received;
    BDTPTransport::buildPoll(link_.packetBuffer());
    sendingData_ = false;
    BDTPTransport::incrementSequence(mySequence_);
    link_.setCurrentSequence(mySequence_);
    msgSend(link_.wrapPacket(BDTPTransport::POLL, 3), port);
    if (attempts_ >= MAX_ATTEMPTS) linkStatus_ = FAILED;
    return receivedLength_;
}

// Relies on the caller having zeroed attempts_ and done_. With no reply at all, attempts_ goes 1,
// 2, 3 and the loop ends after three writes of the same frame.
unsigned BDTPMaster::msgSend(unsigned frameLength, int port) {
    unsigned result = 0;
    // The frame stays in the frame buffer for every repetition: replies are
    // read into the receive buffer.
    while (attempts_ < MAX_ATTEMPTS && done_ == 0) {
        // The first attempt goes out unchecked; a repetition is worth its time only if the device
        // is still there and the packet need not give way to a pod.
        if (attempts_ > 0) {
            if (isAvailable(port) == 0) {
                DebugLog(Debug::BDTP_ERRORS) << " BDTPMaster::msgSend  -  **CipSideDevice is NOT "
                                             << " currently available**  **No more Retries** ";
                // Raising the count to the maximum makes the caller record the link as FAILED,
                // although fewer than three frames may have been written.
                attempts_ = MAX_ATTEMPTS;
                return 0;
            }
        }
        const int sent = link_.sendBdtpPacket(frameLength);
        // A short write means the device cannot have taken the frame, which isAvailable needs to
        // know before it lets a packet wait for a later sweep. A whole write clears the flag
        // again.
        frameRefused_ = sent != static_cast<int>(frameLength);
        if (frameRefused_) {
            ++attempts_;
            result = 0;
            DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
            DebugLog(Debug::BDTP_ERRORS)
                << "BDTPMaster::msgSend() - incorrect number of bytes transmitted."
                << " ...about to re-send on ";
            DebugLog(Debug::BDTP_ERRORS) << link_.pathLine();
            DebugLog(Debug::BDTP_ERRORS) << " Retries = " << static_cast<int>(attempts_);
            DebugLog(Debug::BDTP_ERRORS) << std::string(45, 'x');
            platform::clock().sleepFor(std::chrono::microseconds(20000));
            continue;
        }
        ++packetCounter_;
        unsigned n = readReply();
        // Silence leaves frameRefused_ false: the device may have taken the frame and only its
        // answer was lost, so the frame is repeated under its old number and not kept for later.
        if (n == 0) {
            ++attempts_;
            DebugLog(Debug::BDTP_WARNINGS) << std::string(41, '*');
            DebugLog(Debug::BDTP_WARNINGS)
                << " BDTPMaster::msgSend() - No Response from " << link_.pathLine()
                << " Retries = " << static_cast<int>(attempts_) << " 0n Packet Number "
                << packetCounter_;
            DebugLog(Debug::BDTP_WARNINGS) << std::string(41, '*') << "\a\a\a";
            continue;
        }
        // A damaged reply proves nothing about whether the device took the frame, so it is handled
        // like a missing one.
        if (link_.isValid() == 0) {
            DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::msgSend() - Rcd pkt checksum error! "
                                         << " Sequence Num = 0x" << std::hex << std::uppercase
                                         << static_cast<unsigned>(link_.sentHeader());
            DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::msgSend() - Rcd pkt is " << packetDump(n);
            ++attempts_;
            result = 0;
            continue;
        }
        result = n;
        DebugLog(Debug::BDTP_ALL) << "BDTPMaster::msgSend() - bdtp Packet Payload is "
                                  << packetDump(n);
        procDataReceived(n);
        // An Invalid acknowledge is a sound reply with bad news: the device rejected the frame, so
        // it counts as refused and the attempt as used.
        if (linkStatus_ == INVALID) {
            frameRefused_ = true;
            ++attempts_;
            DebugLog(Debug::BDTP_WARNINGS)
                << std::string(45, '+') << " BDTPMaster::msgSend() - Ack Invalid Received "
                << link_.pathLine() << " Retries = " << static_cast<int>(attempts_)
                << " 0n Packet Number " << packetCounter_;
            DebugLog(Debug::BDTP_WARNINGS) << std::string(45, '+') << "\a\a";
            continue;
        }
        done_ = 1;
    }
    // An Invalid on the last attempt leaves its length in result, so done_ decides whether that
    // length may be reported.
    return done_ == 1 ? result : 0;
}

unsigned BDTPMaster::readReply() {
    // With MAX_LATE_REPLIES at 2, the third mismatched reply ends the read with 0, and msgSend
    // then counts the attempt as unanswered. The limit keeps a stream of old replies from holding
    // the exchange.
    for (int late = 0;; ++late) {
        const unsigned n = link_.receiveBdtpPacket(BDTPTransport::FRAME_SIZE);
        if (n == 0) return 0;
        const unsigned length = link_.verifyAndUnwrap(n);
        // The low six bits are the sequence number, so headers 0x45 and 0x85 both carry 5 and
        // match. A damaged reply is returned without that comparison, because its header may be
        // damaged too.
        if (link_.isValid() == 0 || (link_.receivedHeader() & 0x3F) == (link_.sentHeader() & 0x3F))
            return length;
        DebugLog(Debug::BDTP_WARNINGS)
            << "BDTPMaster::msgSend() - late reply 0x" << std::hex << std::uppercase
            << static_cast<unsigned>(link_.receivedHeader()) << " to frame 0x"
            << static_cast<unsigned>(link_.sentHeader()) << " passed over on " << link_.pathLine();
        if (late == MAX_LATE_REPLIES) return 0;
    }
}

// Handles a sound reply with a matching number, whether a poll or a data frame was sent.
void BDTPMaster::procDataReceived(unsigned length) {
    if (link_.isDataPacket()) {
        if (receiveQueue_->pushBuffer(link_.packetBuffer(), static_cast<int>(length)) == 0) {
            // Not acknowledged, so the device keeps the packet and offers it again.
            DebugLog(Debug::CRITICAL_ERRORS)
                << "BDTPMaster::procDataReceived() Unable to Q rcd App. Pkt!";
            return;
        }
        receivedLength_ = static_cast<int>(length);
        // The order matters: buildAck writes into the packet buffer that held the received body,
        // so the body has to be queued first. No reply to this acknowledge is awaited.
        BDTPTransport::buildAck(link_.packetBuffer(), BDTPTransport::ACK_OK);
        link_.sendBdtpPacket(link_.wrapPacket(BDTPTransport::ACK, 4));
        linkStatus_ = RECEIVED;
        return;
    }
    if (link_.isAckPacket()) {
        // The code is the last of the four bytes of an acknowledge body.
        switch (link_.packetBuffer()[3]) {
            case BDTPTransport::ACK_IDLE:
                linkStatus_ = IDLE;
                ++ackIdleCount_;
                break;
            case BDTPTransport::ACK_OK:
                linkStatus_ = RECEIVED;
                ++ackOkCount_;
                break;
            case BDTPTransport::ACK_RETRY:
                linkStatus_ = RETRY;
                ++ackRetryCount_;
                break;
            case BDTPTransport::ACK_INVALID:
                linkStatus_ = INVALID;
                DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::procDataRcd Ack Recd = Invalid";
                break;
            default:
                ++ackOtherCount_;
                linkStatus_ = OTHER_ACK;
                break;
        }
        return;
    }
    DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::procDataReceived: unknown data/unknown status on "
                                 << link_.pathLine();
    DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::procDataReceived: packet is "
                                 << packetDump(length);
}

// A poll needs only a connected port. A data packet is also held back when its port has a pod
// routed and the last attempt was refused; if that attempt merely went unanswered, it is repeated
// here and now.
int BDTPMaster::isAvailable(int port) {
    if (queries_.isConnected(port) == 0) {
        DebugLog(Debug::BDTP_ERRORS)
            << " BDTPMaster::isAvailable  -  **CipSideDevice has been dis-connected**"
            << " on " << link_.pathLine();
        return 0;
    }
    if (!sendingData_) {
        DebugLog(Debug::BDTP_ALL) << "BDTPMaster::isAvailable  -  *not* an application packet!";
        return 1;
    }
    DebugLog(Debug::BDTP_ALL) << "BDTPMaster::isAvailable - BDTPApplication Packet: "
                              << "attempting to send on " << link_.pathLine();
    if (queries_.getPodPort(port) == 0 || !frameRefused_) return 1;
    DebugLog(Debug::BDTP_ALL) << "BDTPMaster::isAvailable - InPort _has_ pod routed..."
                              << " About to re-Queue...";
    // Left first in the port's queue: queued again behind later packets it
    // would overtake them, and route messages depend on their order.
    packetKept_ = true;
    DebugLog(Debug::BDTP_ERRORS) << "BDTPMaster::isAvailable - Temporarily unable to"
                                 << "send on port " << link_.pathLine()
                                 << " The App-Packet has been Re-Queued with CommsController... ";
    return 0;
}
