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
    // The body of the slave thread: the state engine, a state at a time,
    // from WaitFrame. It ends only when cancelled, or at once when the node
    // cannot be opened.
    void slaveDaemon();

    MonitoredQueue& transmitQueue() { return *transmitQueue_; }
    MonitoredQueue& receiveQueue() { return *receiveQueue_; }

private:
    enum State {
        WaitFrame = 1,
        PollReceived,
        AnswerPoll,
        SendIdle,
        SendData,
        Resend,
        DataReceived,
        AckDuplicate,
        QueueData
    };

    // What the slave thread keeps from one frame to the next; it starts
    // afresh with the thread.
    struct Conversation {
        // The length of the last data frame answered, which the frame buffer
        // still holds; 0 before the first.
        unsigned resendLength = 0;
        bool lastAnswerWasData = false;
        // The first frame after a start is new whatever its number: the
        // numbers kept from before belong to another conversation.
        bool firstFrame = true;
        // The body length of the frame being answered.
        unsigned receivedLength = 0;
        // The sequence numbers from before that frame: a data frame left
        // unanswered puts them back, so that its retransmission counts as new.
        LinkSequence before;
    };

    // One method per state; each returns the next.
    State waitFrame();
    State pollReceived();
    State answerPoll();
    State sendIdle();
    State sendData();
    State resend();
    State dataReceived();
    State ackDuplicate();
    State queueData();

    // The frame just taken carries the number of the frame before it (of
    // whatever type): the station sent it again. The first frame after a
    // start never counts as one.
    bool isRepeat() const;

    // Each returns what the last write of the answer wrote.
    int transmit(const std::uint8_t* frame, unsigned length);
    int answer(std::uint8_t code);
    // After a write that went out short: its lines, and the pause before
    // the next attempt.
    void pauseAfterShortWrite(int sent, unsigned length);
    // Builds and frames an acknowledge in the answer buffer; its length.
    unsigned frameAnswer(std::uint8_t code);
    // Answers a frame that failed its checks Invalid; the station sends it
    // again.
    void answerInvalid();
    void logTimestamp(int received) const;

    BDTPTransport link_;
    // Acknowledges are framed here, so that the last data frame stays in the
    // frame buffer for a repeated poll.
    std::uint8_t answerFrame_[BDTPTransport::FRAME_SIZE] = {};
    std::unique_ptr<MonitoredQueue> transmitQueue_;
    std::unique_ptr<MonitoredQueue> receiveQueue_;
    Conversation conversation_;
};
