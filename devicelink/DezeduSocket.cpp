/*
 * Runs the responder side of an acknowledged link with one receiver thread, which does all reading
 * and writing on the node once it has started. Application threads meet it only at two queues:
 * packets to send wait there until the peer polls, and received data waits for a taker. The
 * receiver alternates between a standard state and waiting for the acknowledgement of one pending
 * packet, so at most one packet is in flight. It also watches the deadline of a waiting receive
 * and ends that wait by queueing a marker. Separate locks guard the stop flags, the receive state
 * and the listeners.
 */
#include "devicelink/DezeduSocket.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "devicelink/BdtpException.h"
#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/ByteArrayOutputStream.h"
#include "foundation/Integer.h"
#include "foundation/Report.h"

namespace {

constexpr int LINK_READ_TIMEOUT = 300;
constexpr int INITIAL_RECEIVE_TIMEOUT_MS = 300;
constexpr int INITIAL_SEND_ATTEMPTS = 3;
constexpr int ACK_OK = 1;
constexpr int ACK_RETRY = 2;
constexpr int ACK_IDLE = 4;
constexpr int ACK_INVALID = 16;
constexpr int ACK_PAYLOAD = 20;
constexpr int UID_REQUEST = 4;
constexpr int UID_SIZE = 8;
// The eighth character of /dev/dlinN, 'o' in /dev/dloutN.
constexpr int SIDE_CHARACTER = 7;

// Posts the semaphore when the scope ends, however it ends.
class PostOnExit {
public:
    explicit PostOnExit(Semaphore& semaphore) : semaphore_(semaphore) {}
    PostOnExit(const PostOnExit&) = delete;
    PostOnExit& operator=(const PostOnExit&) = delete;
    // An exception that left a destructor would end the program, so a failed post is only
    // reported.
    ~PostOnExit() {
        try {
            semaphore_.post();
        } catch (Throwable* t) {
            reportAndDelete(t);
        }
    }

private:
    Semaphore& semaphore_;
};

}  // namespace

// Two wrappers are equal when they hold the same listener pointer, which lets a temporary wrapper
// on the stack serve as a search key.
bool DezeduSocket::EventListenerWrapper::equals(const Object* o) const {
    const auto* other = dynamic_cast<const EventListenerWrapper*>(o);
    return other != nullptr && other->listener_ == listener_;
}

// Derived from the same pointer that equals compares, so equal wrappers have equal hashes. On a
// 64-bit platform only the low 32 bits count, which can give different listeners the same hash.
int DezeduSocket::EventListenerWrapper::hashCode() const {
    return static_cast<int>(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(listener_)));
}

// The semaphore starts at 0, so close blocks on it until the receiver has posted its end.
DezeduSocket::DezeduSocket(const String& deviceName, const HalvernUid& ownUid)
    : ownUid_(ownUid),
      receiveQueue_(Integer::MAX_VALUE),
      sendQueue_(Integer::MAX_VALUE),
      receiverEnded_("DezeduSocket::receiverEnded", 0, 1),
      thread_(std::make_unique<Thread>(static_cast<Runnable*>(this), String())) {
    acknowledge_.clear();
    link_ = std::make_unique<BdtpSocket>(deviceName);
    input_ = link_->getPacketInputStream();
    output_ = link_->getPacketOutputStream();
    maxNumberOfSendAttempts_ = INITIAL_SEND_ATTEMPTS;
    sequenceNumber_ = 1;
    lastAcknowledgedSequence_ = -1;
    // In /dev/dlin0 index 7 is 'i', which makes this side the master. In /dev/dlout0 it is 'o',
    // which does not.
    master_ = deviceName.charAt(SIDE_CHARACTER) == 'i' ? 1 : 0;
    link_->setReadTimeout(LINK_READ_TIMEOUT);
    setReceiveTimeout(INITIAL_RECEIVE_TIMEOUT_MS);
    // Old input has to go before the thread starts, or the receiver would answer frames left from
    // before this socket existed. The start comes last because the receiver uses the streams and
    // settings made above.
    link_->discardInput();
    thread_->start();
}

// Closing first ends the receiver, so the pending packet and the queues can then be freed with no
// other thread working on them.
DezeduSocket::~DezeduSocket() {
    try {
        close();
    } catch (Throwable* t) {
        reportAndDelete(t);
    }
    link_.reset();
    pending_.reset();
    clearQueue(receiveQueue_);
    clearQueue(sendQueue_);
    const Mutex::Guard guard(listenerLock_);
    while (!listeners_.isEmpty()) delete listeners_.removeFirst();
}

void DezeduSocket::clearQueue(SynchronizedQueue& queue) {
    while (!queue.isEmpty()) {
        Object* o = queue.get();
        // The marker is a member of the socket and not a heap object, so it must never be deleted,
        // however often it is queued.
        if (o != &timeoutMark_) delete o;
    }
}

void DezeduSocket::checkStatus() const {
    const Mutex::Guard guard(stopLock_);
    if (closed_ != 0) throw new IoException("DezeduSocket::checkStatus");
}

bool DezeduSocket::isStopRequested() const {
    const Mutex::Guard guard(stopLock_);
    return stopRequested_ != 0;
}

// Both flags change under one lock, so only the first caller goes on to shut down. The link is
// closed after the receiver has ended, since that thread may still be reading from it. A listener
// must not call this from handleEvent: it would wait there for the end of its own thread.
void DezeduSocket::close() {
    {
        const Mutex::Guard guard(stopLock_);
        if (closed_ != 0) return;
        closed_ = 1;
        stopRequested_ = 1;
    }
    receiveQueue_.releaseWaiters();
    sendQueue_.releaseWaiters();
    // The receiver sees the stop at its next frame or link time-out; it is
    // joined here so that no thread outlives the socket's node.
    receiverEnded_.wait();
    thread_.reset();
    link_->close();
}

void DezeduSocket::send(BdtpPacket* packet) {
    // This check stays outside the try block because a closed socket leaves the packet with the
    // caller, whereas a failed put deletes it.
    checkStatus();
    try {
        sendQueue_.put(packet);
    } catch (InterruptedException* e) {
        reportLine(String("DezeduSocket::send: ") + e->toString());
        delete packet;
        delete e;
        throw new InterruptedIoException("DezeduSocket::send");
    }
}

BdtpPacket* DezeduSocket::receive(int timeoutMs) {
    setReceiveTimeout(timeoutMs);
    return receive();
}

BdtpPacket* DezeduSocket::receive() {
    checkStatus();
    {
        // The deadline and the waiting flag are set in one step, so the receiver cannot see a
        // waiting receive paired with the deadline of an earlier one. With a time-out of -1 the
        // computed deadline is meaningless, and the receiver tests for -1 before it compares.
        const Mutex::Guard guard(receiveLock_);
        receiveDeadline_ = platform::clock().now() + std::chrono::milliseconds(receiveTimeout_);
        waiting_ = 1;
        released_ = false;
    }
    for (;;) {
        Object* o = nullptr;
        try {
            o = receiveQueue_.get();
        } catch (InterruptedException* e) {
            delete e;
            setReceiving(false);
            throw new InterruptedIoException("DezeduSocket::receive");
        }
        const Mutex::Guard guard(receiveLock_);
        // A marker left by an earlier receive is counted off and skipped. For example, a packet
        // arrives just before the deadline and the marker is queued behind it: that receive takes
        // the packet and raises staleMarks_ to 1, and the next one meets the marker, lowers the
        // count to 0 and keeps waiting. With the count at 0, the marker means that this receive
        // has timed out.
        if (o == &timeoutMark_) {
            if (staleMarks_ > 0) {
                --staleMarks_;
                continue;
            }
            throw new InterruptedIoException("DezeduSocket::receive");
        }
        // The receiver has already queued a marker for this receive, but the packet was taken
        // first, so the marker is still to come.
        if (released_) ++staleMarks_;
        waiting_ = 0;
        released_ = false;
        return static_cast<BdtpPacket*>(o);
    }
}

void DezeduSocket::setReceiveTimeout(int timeoutMs) {
    const Mutex::Guard guard(receiveLock_);
    receiveTimeout_ = timeoutMs;
}

int DezeduSocket::getReceiveTimeout() const {
    const Mutex::Guard guard(receiveLock_);
    return receiveTimeout_;
}

platform::Clock::Duration DezeduSocket::getReceiveDeadline() const {
    const Mutex::Guard guard(receiveLock_);
    return receiveDeadline_;
}

bool DezeduSocket::isReceiving() const {
    const Mutex::Guard guard(receiveLock_);
    return waiting_ != 0;
}

void DezeduSocket::setReceiving(bool receiving) {
    const Mutex::Guard guard(receiveLock_);
    waiting_ = receiving ? 1 : 0;
}

bool DezeduSocket::receiveDeadlinePassed() const {
    const Mutex::Guard guard(receiveLock_);
    return receiveTimeout_ != -1 && (platform::clock().now() - receiveDeadline_).count() >= 0;
}

void DezeduSocket::releaseWaitingReceive() {
    const Mutex::Guard guard(receiveLock_);
    // Clearing the flag under the lock limits each receive to one marker, however many link
    // time-outs follow its deadline.
    if (waiting_ == 0) return;
    waiting_ = 0;
    released_ = true;
    receiveQueue_.put(&timeoutMark_);
}

void DezeduSocket::setMaxNumberOfSendAttempts(int attempts) {
    // The first transmission is part of the count, so fewer than one attempt would make no sense
    // to sendMessage, which subtracts it.
    if (attempts < 1)
        throw new IllegalArgumentException("DezeduSocket::setMaxNumberOfSendAttempts");
    maxNumberOfSendAttempts_ = attempts;
}

void DezeduSocket::setSequenceNumber(int sequenceNumber) {
    if (!isMaster()) throw new RuntimeException("DezeduSocket::setSequenceNumber: not a master");
    if (!BdtpPacket::isValidSequenceNumber(sequenceNumber)) {
        throw new IllegalArgumentException("DezeduSocket::setSequenceNumber");
    }
    sequenceNumber_ = sequenceNumber;
}

void DezeduSocket::run() {
    // Declared first so that it is destroyed last: close is released only after the packet below
    // is gone, and also when an exception ends the loop.
    const PostOnExit ended(receiverEnded_);
    BdtpPacket packet;
    packet.clear();
    state_ = STANDARD_RECEIVE;
    reportLine(String("DezeduSocket::run: pid=") + static_cast<int>(::getpid()));
    while (!isStopRequested()) {
        try {
            receiveInternal(packet);
            // receiveInternal also returns when a stop was requested without a new frame, and the
            // old packet contents must not be dispatched again.
            if (isStopRequested()) break;
            dispatch(packet);
        } catch (InterruptedIoException* e) {
            // This handler has to stand before the one for Exception, which would otherwise catch
            // the time-out and report it to the listeners as an error.
            delete e;
            releaseWaitingReceive();
        } catch (Exception* e) {
            const String text = e->toString();
            delete e;
            fire(DezeduSocketEvent::EXCEPTION, exceptionEnabled_, text);
        }
    }
}

void DezeduSocket::receiveInternal(BdtpPacket& packet) {
    while (!isStopRequested()) {
        try {
            const int n = input_->read(receiveBuffer_, sizeof receiveBuffer_);
            ByteArrayInputStream bytes(receiveBuffer_, n);
            packet.readFrom(&bytes);
            bytes.close();
            break;
        } catch (BdtpInvalidChecksumException* e) {
            const int sequenceNumber = e->getSequenceNumber();
            delete e;
            fire(DezeduSocketEvent::INVALID_CHECKSUM, invalidChecksumEnabled_, String());
            sendAcknowledge(sequenceNumber, ACK_INVALID);
        } catch (InterruptedIoException* e) {
            // A link time-out is routine and the read is simply repeated. Once the receive
            // deadline has passed, it goes on to run, which deletes it and releases the waiting
            // receive.
            if (receiveDeadlinePassed()) throw e;
            delete e;
        } catch (IoException* e) {
            const String text = e->toString();
            delete e;
            fire(DezeduSocketEvent::EXCEPTION, exceptionEnabled_, text);
        }
    }
    // While frames keep arriving the link never times out, so the deadline is checked after a
    // successful read as well. When this throws, the frame just read is not dispatched.
    const Mutex::Guard guard(receiveLock_);
    if (waiting_ != 0 && receiveTimeout_ != -1 &&
        (platform::clock().now() - receiveDeadline_).count() >= 0) {
        throw new InterruptedIoException("DezeduSocket::receiveInternal");
    }
}

void DezeduSocket::dispatch(const BdtpPacket& packet) {
    // Waiting for an acknowledgement with no packet pending (its idle answer
    // failed) is the standard state.
    if (state_ == WAIT_FOR_ACKNOWLEDGE && !pending_) state_ = STANDARD_RECEIVE;
    const bool waitingForAcknowledge = state_ == WAIT_FOR_ACKNOWLEDGE;
    switch (packet.getType()) {
        case BdtpPacket::TYPE_POLL:
            if (waitingForAcknowledge) {
                handleRepeatedPoll(packet);
            } else {
                answerPoll(packet);
            }
            break;
        case BdtpPacket::TYPE_DATA:
            handleApplicationMessage(packet);
            break;
        case BdtpPacket::TYPE_ACKNOWLEDGE:
            if (waitingForAcknowledge) {
                handleAcknowledge(packet);
            } else {
                reportLine("DezeduSocket::handleUnexpectedAcknowledge");
            }
            break;
        default:
            handleOutOfBandMessage(packet);
            break;
    }
}

// The poll's sequence number is given to the packet that answers it, or to the idle
// acknowledgement if nothing is queued. Any earlier pending packet is given up first.
void DezeduSocket::answerPoll(const BdtpPacket& poll) {
    clearPendingPacket();
    const int sequenceNumber = poll.getSequenceNumber();
    if (sendQueue_.isEmpty()) {
        sendAcknowledge(sequenceNumber, ACK_IDLE);
        state_ = STANDARD_RECEIVE;
        return;
    }
    // The receiver is the only taker, so the packet is there.
    pending_.reset(static_cast<BdtpPacket*>(sendQueue_.get()));
    pending_->setSequenceNumber(sequenceNumber);
    sendMessage();
    state_ = WAIT_FOR_ACKNOWLEDGE;
}

// With three attempts, the first transmission leaves 2. Two repeated polls resend the packet and
// bring the count to 0, and a third reports the failure and is answered like a fresh poll, with
// the next queued packet or idle.
void DezeduSocket::handleRepeatedPoll(const BdtpPacket& poll) {
    if (sendAttemptsLeft_ > 0) {
        sendRetryMessage();
        return;
    }
    fire(DezeduSocketEvent::FAILED_TO_SEND, failedToSendEnabled_, pending_->toString());
    answerPoll(poll);
}

void DezeduSocket::sendMessage() {
    // The limit is read once per packet, so a change made meanwhile applies from the next packet
    // on.
    sendAttemptsLeft_ = maxNumberOfSendAttempts_ - 1;
    writePacket(*pending_);
}

void DezeduSocket::sendRetryMessage() {
    --sendAttemptsLeft_;
    writePacket(*pending_);
}

void DezeduSocket::writePacket(const BdtpPacket& packet) {
    packet.writeTo(output_);
}

void DezeduSocket::handleAcknowledge(const BdtpPacket& acknowledge) {
    // Any other code leaves the packet pending and the state unchanged, so the peer's next poll
    // triggers a resend.
    if (acknowledge.getCommandCode() != ACK_OK) return;
    clearPendingPacket();
    state_ = STANDARD_RECEIVE;
}

void DezeduSocket::handleApplicationMessage(const BdtpPacket& packet) {
    const int sequenceNumber = packet.getSequenceNumber();
    // A peer that missed the acknowledgement sends its data again under the same number. It gets
    // Ack Retry, and the data is not queued a second time.
    if (sequenceNumber == lastAcknowledgedSequence_) {
        sendAcknowledge(sequenceNumber, ACK_RETRY);
        return;
    }
    sendAcknowledge(sequenceNumber, ACK_OK);
    // The receiver reuses one packet object for every frame, so the queue needs its own copy,
    // which the caller of receive will own.
    receiveQueue_.put(new BdtpPacket(&packet));
}

void DezeduSocket::handleOutOfBandMessage(const BdtpPacket& packet) {
    const int code = packet.getCommandCode();
    if (code == UID_REQUEST) {
        sendUid(packet.getSequenceNumber());
        return;
    }
    reportLine(String("DezeduSocket::handleOutOfBandMessage: unhandled packet type: ") +
               Integer::toString(code, 16));
}

void DezeduSocket::sendUid(int sequenceNumber) {
    Ubyte bytes[UID_SIZE];
    ByteArrayOutputStream out(bytes, UID_SIZE);
    ownUid_.writeTo(out);
    acknowledge_.setValue(sequenceNumber, ACK_PAYLOAD, bytes, UID_SIZE);
    writePacket(acknowledge_);
    lastAcknowledgedSequence_ = sequenceNumber;
}

void DezeduSocket::sendAcknowledge(int sequenceNumber, int code) {
    // One acknowledgement object is reused for all answers. It needs no lock because only the
    // receiver thread fills it once the thread runs.
    acknowledge_.setValue(sequenceNumber, code);
    writePacket(acknowledge_);
    // Noted only after the write succeeded: if the write throws, data sent again under this number
    // still counts as new.
    lastAcknowledgedSequence_ = sequenceNumber;
}

// The switch comes in by reference so that it is read under the lock that setEnabled takes. Passed
// by value, it would be read before locking.
void DezeduSocket::fire(int type, const int& enabled, const String& message) {
    const Mutex::Guard guard(listenerLock_);
    if (enabled == 0) return;
    for (int i = 0; i < listeners_.size(); ++i) {
        const auto* wrapper = static_cast<const EventListenerWrapper*>(listeners_.get(i));
        // Every listener deletes the event it is given, so one event cannot be shared among them.
        wrapper->getListener()->handleEvent(new DezeduSocketEvent(type, message));
    }
}

void DezeduSocket::addEventListener(DezeduSocketEventListener* listener) {
    const Mutex::Guard guard(listenerLock_);
    const EventListenerWrapper probe(listener);
    if (!listeners_.contains(&probe)) listeners_.add(new EventListenerWrapper(listener));
}

void DezeduSocket::removeEventListener(DezeduSocketEventListener* listener) {
    const Mutex::Guard guard(listenerLock_);
    const EventListenerWrapper probe(listener);
    for (int i = 0; i < listeners_.size(); ++i) {
        if (listeners_.get(i)->equals(&probe)) {
            // Only the wrapper is deleted; the listener stays with whoever registered it.
            delete listeners_.remove(i);
            return;
        }
    }
}

void DezeduSocket::setEnabled(int& eventSwitch, int enabled) {
    const Mutex::Guard guard(listenerLock_);
    eventSwitch = enabled != 0 ? 1 : 0;
}

void DezeduSocket::setFailedToSendEventEnabled(int enabled) {
    setEnabled(failedToSendEnabled_, enabled);
}
void DezeduSocket::setInvalidChecksumEventEnabled(int enabled) {
    setEnabled(invalidChecksumEnabled_, enabled);
}
void DezeduSocket::setExceptionEventEnabled(int enabled) {
    setEnabled(exceptionEnabled_, enabled);
}
