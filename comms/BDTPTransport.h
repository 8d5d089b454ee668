#pragma once

#include <cstdint>
#include <string>

#include "comms/LinkLogText.h"
#include "comms/MutexObject.h"
#include "comms/Port.h"
#include "framing/BdtpFrame.h"

// One data link carrying BDTP frames (comms/framing): frames a DEZEDU packet
// behind its header (type in bits 7-6, sequence in bits 5-0), writes it to
// the link's node, gathers a raw frame from the node across as many reads as
// it takes, and checks and unwraps it back into a packet.
//
// Three buffers: the frame to send (kept until the next frame is framed, so
// it can be written again), the raw bytes read (a frame is gathered where it
// is read) and the packet (the body to frame, or the body unwrapped).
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
    enum ReceiveState { WaitingForLeader = 1, CollectingFrame = 2, FrameComplete = 3 };

    BDTPTransport();
    // A transport on one link port's node.
    explicit BDTPTransport(const Port& port);
    BDTPTransport(const BDTPTransport&) = delete;
    BDTPTransport& operator=(const BDTPTransport&) = delete;
    virtual ~BDTPTransport();

    // Opens the port's node (acquireNode) with both time-outs set; closes it
    // again when one cannot be set.
    int openDevice(const Port& port, int readTimeout, int writeTimeout);
    virtual int closeDevice();
    virtual int sendBdtpPacket(unsigned length);
    virtual unsigned receiveBdtpPacket(unsigned maxBytes);

    // Whether a data packet can travel in one frame with a checksum that needs
    // no escape: those that cannot are refused whatever their checksum.
    static bool fitsFrame(const std::uint8_t* bytes, int length);

    // Frames the packet buffer's first length bytes into the frame buffer.
    unsigned wrapPacket(std::uint8_t type, unsigned length);
    // Frames the caller's body into the frame buffer.
    unsigned wrapBody(std::uint8_t type, const std::uint8_t* body, unsigned length);
    // Checks the frame gathered by receiveBdtpPacket (the first frameLength
    // bytes read) and unwraps it into the packet buffer.
    unsigned verifyAndUnwrap(unsigned frameLength);
    void reset();

    int isDataPacket() const { return (receivedHeader_ & 0xC0) == DATA; }
    int isPollPacket() const { return (receivedHeader_ & 0xC0) == POLL; }
    int isAckPacket() const { return (receivedHeader_ & 0xC0) == ACK; }
    static void incrementSequence(std::uint8_t& sequence);
    static unsigned buildPoll(std::uint8_t* body);
    static unsigned buildAck(std::uint8_t* body, std::uint8_t code);
    void writeDebugTrigger(std::uint16_t code);

    std::uint8_t* frameBuffer() { return frame_; }
    // The bytes read; a gathered frame starts at the first.
    std::uint8_t* receivedBuffer() { return received_; }
    std::uint8_t* packetBuffer() { return packet_; }
    std::uint8_t receivedHeader() const { return receivedHeader_; }
    std::uint8_t currentSequence() const { return currentSequence_; }
    std::uint8_t previousSequence() const { return previousSequence_; }
    void setCurrentSequence(std::uint8_t sequence) { currentSequence_ = sequence; }
    int isValid() const { return valid_; }
    int receiveState() const { return receiveState_; }
    int linkStatus() const { return linkStatus_; }

protected:
    linklog::PathText pathLine() const { return {path_}; }
    linklog::SequenceText sequenceText() const { return {currentSequence_}; }
    // At most a frame's worth of bytes.
    static linklog::ByteDump dumpBytes(unsigned count, const std::uint8_t* bytes);
    // Frames body into frame (room for FRAME_SIZE bytes); its length, or 0.
    unsigned wrapInto(std::uint8_t* frame, std::uint8_t type, const std::uint8_t* body, unsigned length);
    // Writes a frame to the node; what the write returned.
    int writeFrame(const std::uint8_t* frame, unsigned length);

    int linkStatus_ = 0;
    int receiveState_ = WaitingForLeader;
    Port port_;
    std::string path_;
    std::uint8_t frame_[FRAME_SIZE] = {};
    // Room for a frame that starts late in one read and ends in the next.
    std::uint8_t received_[2 * FRAME_SIZE] = {};
    // The frame being gathered: from its leader up to the last byte read.
    unsigned frameStart_ = 0;
    unsigned frameEnd_ = 0;
    std::uint8_t packet_[FRAME_SIZE] = {};
    std::uint8_t receivedHeader_ = 0;
    std::uint8_t sentHeader_ = 0;
    std::uint8_t currentSequence_ = 1;
    std::uint8_t previousSequence_ = 0;
    std::uint8_t frameType_ = 0;
    int valid_ = 0;
    int fd_ = -1;
    MutexObject transportLock_;

    // One read of the node into the receive buffer at `into`.
    virtual long readNode(std::uint8_t* into, unsigned count);

    // What openDevice says on its way: the progress lines under BDTP_ALL or
    // none, and each failure's text, followed by the path or by -1 (and, when
    // there is a lead, a second line with the error number).
    struct OpenLines {
        bool traced;
        const char* openFailed;
        const char* readFailed;
        const char* readErrno;
        const char* writeFailed;
        const char* writeErrno;
    };
    virtual const OpenLines& openLines() const;
    // The descriptor of the node, or -1. Through DeviceComms, which stays
    // held until closeDevice.
    virtual int acquireNode(const std::string& path);

private:
    // Takes the bytes read from `from` to `to` into the frame, restarting it
    // at a second leader and ending it at a trailer.
    void collect(unsigned from, unsigned to, bool firstRead);
    void readFailed(long last, bool waiting);
    bool setTimeout(unsigned long request, int timeout, const char* failed, const char* errnoLead);
};
