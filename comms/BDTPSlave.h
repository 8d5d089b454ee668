#pragma once

#include <memory>

#include "comms/BDTPTransport.h"
#include "comms/MonitoredQueue.h"
#include "comms/Port.h"

// The answering role on a DOV-side link: the user station polls and sends
// data frames; the slave thread answers each from its transmit queue and
// acknowledges data into its receive queue. It runs a transport on the
// port's node as a slave reaches it (SlaveNode).
class BDTPSlave {
public:
    static constexpr int QUEUE_SLOTS = 150;

    // The slave of a DOV-side port, on the port's node.
    explicit BDTPSlave(const Port& port);
    BDTPSlave(const BDTPSlave&) = delete;
    BDTPSlave& operator=(const BDTPSlave&) = delete;
    ~BDTPSlave();

    // Queues a copy of the packet for the station's next poll; 1/0.
    int sendAppPacket(const std::uint8_t* bytes, int length);
    // Takes the oldest received packet into out, which holds capacity bytes;
    // its length, or 0 when none waits or out cannot hold a queue slot.
    int getAppPacket(std::uint8_t* out, int capacity);
    // Empties the transport's buffers; the queues keep their packets.
    void reset() { link_.reset(); }

    // Frames the oldest queued packet into the frame buffer, where it stays
    // until the next one, and takes it from the queue; the frame's length, or
    // 0. A packet that needs an escaped checksum at the current sequence
    // number, one byte too many, stays first in the queue for the next poll.
    unsigned prepareAppPacketForBdtp();
    // Writes the frame buffer's frame, up to three times when it goes out short.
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
    int transmit(const std::uint8_t* frame, unsigned length);
    int answer(std::uint8_t code);
    // Builds and frames an acknowledge in the answer buffer; its length.
    unsigned frameAnswer(std::uint8_t code);
    int answerInvalid();
    void logTimestamp(int received) const;

    BDTPTransport link_;
    // Acknowledges are framed here, so that the last data frame stays in the
    // frame buffer for a repeated poll.
    std::uint8_t answerFrame_[BDTPTransport::FRAME_SIZE] = {};
    std::unique_ptr<MonitoredQueue> transmitQueue_;
    std::unique_ptr<MonitoredQueue> receiveQueue_;
};
