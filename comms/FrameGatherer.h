#pragma once

#include <cstdint>

#include "comms/LinkLogText.h"
#include "comms/LinkNode.h"
#include "framing/BdtpFrame.h"

// Gathers one raw frame from a link's node across as many reads as it
// takes, in a receive buffer of its own: noise before the leader is dropped,
// a second leader restarts the frame, the trailer ends it. Receive errors
// go to the debug triggers and the log.
//
// The buffer has room for two frames, so that a frame that starts late in
// one read and ends in the next is gathered where its reads land; it is
// moved to the front only when noise came before its leader, or when a
// second leader restarts it so late that a whole frame would not fit.
class FrameGatherer {
public:
    // The longest frame read.
    static constexpr unsigned FRAME_SIZE = bdtp::LINK_LIMITS.read;
    enum State { WaitingForLeader = 1, CollectingFrame = 2, FrameComplete = 3 };

    explicit FrameGatherer(LinkNode& node);
    FrameGatherer(const FrameGatherer&) = delete;
    FrameGatherer& operator=(const FrameGatherer&) = delete;

    // Gathers a frame of at most maxBytes (at most a frame) from the node:
    // its length, 0 when no complete frame came or the node is not open.
    // The frame starts at the first byte of bytes(). The log lines carry
    // sequence, the number of the link's last frame.
    unsigned gather(unsigned maxBytes, linklog::SequenceText sequence);
    // The bytes read; a gathered frame starts at the first.
    std::uint8_t* bytes() { return received_; }
    int state() const { return state_; }
    // Forgets a half-gathered frame: the next gather waits for a leader.
    void waitForLeader() { state_ = WaitingForLeader; }
    // Empties the buffer; the state stays.
    void clear();

private:
    // Takes the bytes read from `from` to `to` into the frame, restarting it
    // at a second leader and ending it at a trailer.
    void collect(unsigned from, unsigned to, bool firstRead, linklog::SequenceText sequence);
    void readFailed(long last, bool waiting, linklog::SequenceText sequence);

    LinkNode& node_;
    State state_ = WaitingForLeader;
    std::uint8_t received_[2 * FRAME_SIZE] = {};
    // The frame being gathered: from its leader up to the last byte read.
    unsigned frameStart_ = 0;
    unsigned frameEnd_ = 0;
};
