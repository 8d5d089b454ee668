#pragma once

#include <atomic>
#include <memory>

#include "devicelink/BdtpAcknowledge.h"
#include "devicelink/BdtpPacket.h"
#include "devicelink/BdtpSocket.h"
#include "devicelink/DezeduSocketEvent.h"
#include "devicelink/HalvernUid.h"
#include "foundation/LinkedList.h"
#include "foundation/Mutex.h"
#include "foundation/Semaphore.h"
#include "foundation/SynchronizedQueue.h"
#include "foundation/Thread.h"
#include "platform/Clock.h"

// The acknowledged packet transport on one data-link node, as the responder
// of the poll protocol: the peer polls; the socket's receiver thread answers
// each poll with the next queued packet or Ack Idle, resends a packet the
// peer did not acknowledge when it polls again (three transmissions at most),
// acknowledges the peer's data packets and drops repeats, answers the
// request for this unit's identifier, and queues the peer's data for
// `receive`. The application only queues (`send`) and takes (`receive`).
class DezeduSocket : public Object, private Runnable {
public:
    static constexpr int STANDARD_RECEIVE = 4;
    static constexpr int WAIT_FOR_ACKNOWLEDGE = 5;

    // One registered listener, compared by the listener it holds.
    class EventListenerWrapper : public Object {
    public:
        explicit EventListenerWrapper(DezeduSocketEventListener* listener) : listener_(listener) {}
        ~EventListenerWrapper() override { listener_ = nullptr; }
        DezeduSocketEventListener* getListener() const { return listener_; }
        bool equals(const Object* o) const override;
        int hashCode() const override;

    private:
        DezeduSocketEventListener* listener_;
    };

    // Opens the node (read time-out 300, what it holds dropped) and starts
    // the receiver thread; throws what opening or configuring the node throws.
    DezeduSocket(const String& deviceName, const HalvernUid& ownUid);
    DezeduSocket(const DezeduSocket&) = delete;
    DezeduSocket& operator=(const DezeduSocket&) = delete;
    ~DezeduSocket() override;

    // Queues the packet for the peer's next poll; the socket owns it from
    // here on, unless the socket is closed (IoException), when it stays the
    // caller's.
    void send(BdtpPacket* packet);
    // The peer's next data packet, which the caller owns; waits at most the
    // receive time-out (InterruptedIoException), noticed by the receiver at
    // its next frame or link time-out after the deadline.
    BdtpPacket* receive();
    BdtpPacket* receive(int timeoutMs);
    // Milliseconds, -1 without limit; applies to receives that start afterwards.
    void setReceiveTimeout(int timeoutMs);
    int getReceiveTimeout() const;
    // The deadline of the current or last receive, on platform::clock().
    platform::Clock::Duration getReceiveDeadline() const;
    bool isReceiving() const;
    void setReceiving(bool receiving);
    // Stops and joins the receiver thread and closes the node; a waiting
    // receive fails. A second call does nothing.
    void close();

    void setMaxNumberOfSendAttempts(int attempts);
    // Master-side sockets only (a /dev/dlin node).
    void setSequenceNumber(int sequenceNumber);
    bool isMaster() const { return master_ != 0; }

    void addEventListener(DezeduSocketEventListener* listener);
    void removeEventListener(DezeduSocketEventListener* listener);
    void setFailedToSendEventEnabled(int enabled);
    void setInvalidChecksumEventEnabled(int enabled);
    void setExceptionEventEnabled(int enabled);

private:
    // The receiver loop.
    void run() override;
    void receiveInternal(BdtpPacket& packet);
    bool receiveDeadlinePassed() const;
    // Ends a waiting receive whose deadline passed.
    void releaseWaitingReceive();
    void dispatch(const BdtpPacket& packet);
    void answerPoll(const BdtpPacket& poll);
    void handleRepeatedPoll(const BdtpPacket& poll);
    void sendMessage();
    void sendRetryMessage();
    void writePacket(const BdtpPacket& packet);
    void handleAcknowledge(const BdtpPacket& acknowledge);
    void handleApplicationMessage(const BdtpPacket& packet);
    void handleOutOfBandMessage(const BdtpPacket& packet);
    void sendUid(int sequenceNumber);
    void sendAcknowledge(int sequenceNumber, int code);
    void clearPendingPacket() { pending_.reset(); }
    void checkStatus() const;
    bool isStopRequested() const;
    // Each listener gets its own event, with the listener lock held.
    void fire(int type, const int& enabled, const String& message);
    void setEnabled(int& eventSwitch, int enabled);
    void clearQueue(SynchronizedQueue& queue);

    Ubyte receiveBuffer_[BdtpPacket::MAX_PACKET_SIZE] = {};
    BdtpAcknowledge acknowledge_;
    Mutex listenerLock_;
    Mutex receiveLock_;
    Mutex stopLock_;
    LinkedList listeners_;
    HalvernUid ownUid_;
    SynchronizedQueue receiveQueue_;
    SynchronizedQueue sendQueue_;
    // Put on the receive queue to end a receive whose deadline passed; a
    // receive that got a packet first leaves its mark behind, and the next
    // receive steps over it instead of failing at once.
    BdtpPacket timeoutMark_;
    int staleMarks_ = 0;
    bool released_ = false;
    Semaphore receiverEnded_;
    std::unique_ptr<Thread> thread_;
    std::unique_ptr<BdtpSocket> link_;
    InputStream* input_ = nullptr;
    OutputStream* output_ = nullptr;
    std::unique_ptr<BdtpPacket> pending_;
    int receiveTimeout_ = 0;
    platform::Clock::Duration receiveDeadline_{0};
    int waiting_ = 0;
    int state_ = STANDARD_RECEIVE;
    std::atomic<int> maxNumberOfSendAttempts_{0};
    int sendAttemptsLeft_ = 0;
    std::atomic<int> sequenceNumber_{0};
    int lastAcknowledgedSequence_ = -1;
    int master_ = 0;
    int failedToSendEnabled_ = 0;
    int invalidChecksumEnabled_ = 0;
    int exceptionEnabled_ = 0;
    int stopRequested_ = 0;
    int closed_ = 0;
};
