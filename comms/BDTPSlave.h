#pragma once

#include <memory>
#include <string>

#include "comms/BDTPTransport.h"
#include "comms/MonitoredQueue.h"

// The answering role on a DOV-side link: the user station polls and sends
// data frames; the slave thread answers each from its transmit queue and
// acknowledges data into its receive queue.
class BDTPSlave : public BDTPTransport {
public:
    static constexpr int QUEUE_SLOTS = 150;

    explicit BDTPSlave(const std::string& path);
    ~BDTPSlave() override;

    // Moves the oldest packet of source onto the transmit queue; 1/0.
    int sendAppPacket(MonitoredQueue* source, int port) override;
    // Moves the oldest received packet onto out; its length, or 0.
    int getAppPacket(MonitoredQueue* out, int port, int maxLength) override;
    int closeDevice() override;

    unsigned prepareAppPacketForBdtp();
    int transmitPacket(unsigned length);
    // The body of the slave thread; ends only when cancelled, or at once when
    // the node cannot be opened.
    void slaveDaemon();

    MonitoredQueue& transmitQueue() { return *transmitQueue_; }
    MonitoredQueue& receiveQueue() { return *receiveQueue_; }

private:
    enum State { WaitFrame = 1, PollReceived, AnswerPoll, SendIdle, SendData, Resend, DataReceived,
                 AckDuplicate, QueueData };

    // Each returns what the last write of the answer wrote.
    int answer(std::uint8_t code);
    int answerInvalid();
    void logTimestamp(int received) const;
    void releaseHeldLock();
    // The node is opened directly, not through DeviceComms, and quietly.
    const OpenLines& openLines() const override;
    int acquireNode(const std::string& path) override;
    // The station's frames are awaited without a lock held: where the slave
    // thread is cancelled.
    long readNode(unsigned count) override;

    int lockHeld_ = 0;
    std::unique_ptr<MonitoredQueue> transmitQueue_;
    std::unique_ptr<MonitoredQueue> receiveQueue_;

    friend class SlaveCleanup;
};
