#pragma once

#include <cstdint>
#include <memory>

#include "comms/FrameGatherer.h"
#include "comms/LinkLogText.h"
#include "comms/LinkNode.h"
#include "framing/BdtpFrame.h"

// The sequence numbers of the last frame a link took and of the one before
// it.
struct LinkSequence {
    std::uint8_t current = 1;
    std::uint8_t previous = 0;
};

// One data link carrying BDTP frames (framing/): frames a DEZEDU packet
// behind its header (type in bits 7-6, sequence in bits 5-0), writes it to
// the link's node, gathers a raw frame from the node (FrameGatherer), and
// checks and unwraps it back into a packet. Sequence numbers move only on
// frames that pass both checks.
//
// Two buffers of its own: the frame to send (kept until the next frame is
// framed, so it can be written again) and the packet (the body to frame, or
// the body unwrapped). The raw bytes read are the gatherer's.
class BDTPTransport {
public:
    static constexpr int FRAME_SIZE = 255;
    static constexpr std::uint8_t LEADER = bdtp::LEADER;
    static constexpr std::uint8_t TRAILER = bdtp::TRAILER;

    enum FrameType : std::uint8_t { DATA = 0x00, POLL = 0x40, ACK = 0x80, OTHER = 0xC0 };
    enum AckCode : std::uint8_t {
        ACK_OK = 0x01,
        ACK_RETRY = 0x02,
        ACK_IDLE = 0x04,
        ACK_FLUSHED = 0x05,
        ACK_BUSY = 0x08,
        ACK_INVALID = 0x10,
        ACK_PAYLOAD = 0x14,
    };

    // A transport on a node reached through DeviceComms, whose port each
    // open names.
    BDTPTransport();
    explicit BDTPTransport(std::unique_ptr<LinkNode> node);
    BDTPTransport(const BDTPTransport&) = delete;
    BDTPTransport& operator=(const BDTPTransport&) = delete;
    ~BDTPTransport();

    // Opens the port's node with both time-outs set; 1/0. A frame half
    // gathered on another node is forgotten.
    int openDevice(const Port& port, int readTimeout, int writeTimeout);
    int closeDevice();
    // Writes the frame buffer's first length bytes.
    int sendBdtpPacket(unsigned length);
    // Writes a frame to the node; what the write returned (0 when the node
    // is not open).
    int writeFrame(const std::uint8_t* frame, unsigned length);
    // Gathers one raw frame into the receive buffer; its length, or 0.
    unsigned receiveBdtpPacket(unsigned maxBytes) {
        valid_ = 0;
        return gatherer_.gather(maxBytes, sequenceText());
    }

    // Whether a data packet can travel in one frame with a checksum that needs
    // no escape: those that cannot are refused whatever their checksum.
    static bool fitsFrame(const std::uint8_t* bytes, int length);

    // Frames the packet buffer's first length bytes into the frame buffer.
    unsigned wrapPacket(std::uint8_t type, unsigned length);
    // Frames the caller's body into the frame buffer.
    unsigned wrapBody(std::uint8_t type, const std::uint8_t* body, unsigned length);
    // Frames body into frame (room for FRAME_SIZE bytes) with the current
    // sequence number; its length, or 0.
    unsigned wrapInto(std::uint8_t* frame, std::uint8_t type, const std::uint8_t* body,
                      unsigned length);
    // Checks the frame gathered by receiveBdtpPacket (the first frameLength
    // bytes read) and unwraps it into the packet buffer.
    unsigned verifyAndUnwrap(unsigned frameLength);
    void reset();

    int isDataPacket() const { return (receivedHeader_ & 0xC0) == DATA; }
    int isPollPacket() const { return (receivedHeader_ & 0xC0) == POLL; }
    int isAckPacket() const { return (receivedHeader_ & 0xC0) == ACK; }
    static void incrementSequence(std::uint8_t& sequence);
    // Writes a poll's body, or an acknowledge's with its code; its length.
    static unsigned buildPoll(std::uint8_t* body) {
        body[0] = 0x60;
        body[1] = 0x60;
        body[2] = 0x00;
        return 3;
    }
    static unsigned buildAck(std::uint8_t* body, std::uint8_t code) {
        body[0] = 0x60;
        body[1] = 0x60;
        body[2] = 0x01;
        body[3] = code;
        return 4;
    }

    std::uint8_t* frameBuffer() { return frame_; }
    // The bytes read; a gathered frame starts at the first.
    std::uint8_t* receivedBuffer() { return gatherer_.bytes(); }
    std::uint8_t* packetBuffer() { return packet_; }
    // The header of the last frame unwrapped, and of the last framed.
    std::uint8_t receivedHeader() const { return receivedHeader_; }
    std::uint8_t sentHeader() const { return sentHeader_; }
    const LinkSequence& sequence() const { return sequence_; }
    void setSequence(const LinkSequence& sequence) { sequence_ = sequence; }
    std::uint8_t currentSequence() const { return sequence_.current; }
    std::uint8_t previousSequence() const { return sequence_.previous; }
    void setCurrentSequence(std::uint8_t sequence) { sequence_.current = sequence; }
    int isValid() const { return valid_; }
    int receiveState() const { return gatherer_.state(); }

    LinkNode& node() { return *node_; }
    linklog::PathText pathLine() const { return node_->pathLine(); }
    linklog::SequenceText sequenceText() const { return {sequence_.current}; }
    // At most a frame's worth of bytes.
    static linklog::ByteDump dumpBytes(unsigned count, const std::uint8_t* bytes);

private:
    std::unique_ptr<LinkNode> node_;
    FrameGatherer gatherer_;
    std::uint8_t frame_[FRAME_SIZE] = {};
    std::uint8_t packet_[FRAME_SIZE] = {};
    std::uint8_t receivedHeader_ = 0;
    std::uint8_t sentHeader_ = 0;
    LinkSequence sequence_;
    int valid_ = 0;
};
