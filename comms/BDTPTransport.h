#pragma once

#include <cstdint>
#include <string>

#include "comms/ByteRing.h"
#include "comms/MutexObject.h"
#include "comms/framing/BdtpFrame.h"

class MonitoredQueue;

// One data link carrying BDTP frames (comms/framing): frames a DEZEDU packet
// behind its header (type in bits 7-6, sequence in bits 5-0), writes it to
// the link's node, gathers a raw frame from the node across as many reads as
// it takes, and checks and unwraps it back into a packet.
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
    explicit BDTPTransport(const std::string& path);
    BDTPTransport(const BDTPTransport&) = delete;
    BDTPTransport& operator=(const BDTPTransport&) = delete;
    virtual ~BDTPTransport();

    virtual int sendAppPacket(MonitoredQueue* source, int port) = 0;
    virtual int getAppPacket(MonitoredQueue* out, int port, int maxLength) = 0;
    // Opens the node (acquireNode) with both time-outs set; closes it again
    // when one cannot be set.
    int openDevice(const std::string& path, int readTimeout, int writeTimeout);
    virtual int closeDevice();
    virtual int sendBdtpPacket(unsigned length);
    virtual unsigned receiveBdtpPacket(unsigned maxBytes);

    // Whether a data packet can travel in one frame with a checksum that needs
    // no escape: those that cannot are refused whatever their checksum.
    static bool fitsFrame(const std::uint8_t* bytes, int length);

    unsigned wrapPacket(std::uint8_t type, unsigned length);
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
    std::uint8_t* packetBuffer() { return packet_; }
    std::uint8_t receivedHeader() const { return receivedHeader_; }
    std::uint8_t currentSequence() const { return currentSequence_; }
    std::uint8_t previousSequence() const { return previousSequence_; }
    void setCurrentSequence(std::uint8_t sequence) { currentSequence_ = sequence; }
    int isValid() const { return valid_; }
    int receiveState() const { return receiveState_; }
    int linkStatus() const { return linkStatus_; }

protected:
    std::string pathLine() const;
    std::string sequenceText() const;
    static std::string dumpBytes(unsigned count, const std::uint8_t* bytes);

    int linkStatus_ = 0;
    int receiveState_ = WaitingForLeader;
    std::string path_;
    ByteRing ring_;
    std::uint8_t frame_[FRAME_SIZE] = {};
    std::uint8_t packet_[FRAME_SIZE] = {};
    std::uint8_t receivedHeader_ = 0;
    std::uint8_t sentHeader_ = 0;
    std::uint8_t currentSequence_ = 1;
    std::uint8_t previousSequence_ = 0;
    std::uint8_t frameType_ = 0;
    int valid_ = 0;
    int fd_ = -1;
    MutexObject transportLock_;

    // One read of the node into the frame buffer.
    virtual long readNode(unsigned count);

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
    // Gathers bytes of one read into the ring from `start`, restarting at a
    // second leader and stopping after a trailer.
    void collect(unsigned start, unsigned count, bool firstRead);
    void readFailed(long last, bool waiting);
    bool setTimeout(unsigned long request, int timeout, const char* failed, const char* errnoLead);
};
