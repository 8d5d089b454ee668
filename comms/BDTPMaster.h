#pragma once

#include <cstdint>

#include "comms/BDTPTransport.h"
#include "comms/LinkServices.h"
#include "comms/MonitoredQueue.h"
#include "comms/MutexObject.h"

// The polling role on the CIP-side links: one object for all CIP-side ports,
// used by the master thread only. Each exchange sends one frame and waits for
// one reply, and repeats the frame up to two more times when the reply is
// missing, damaged or an Invalid acknowledge. It runs a transport on the
// node of the port it visits, reached through DeviceComms.
class BDTPMaster {
public:
    enum LinkStatus { FAILED = 1, RECEIVED = 2, RETRY = 3, INVALID = 4, IDLE = 5, OTHER_ACK = 6 };
    static constexpr std::uint8_t MAX_ATTEMPTS = 3;

    explicit BDTPMaster(PortQueries& queries);
    BDTPMaster(const BDTPMaster&) = delete;
    BDTPMaster& operator=(const BDTPMaster&) = delete;
    ~BDTPMaster();

    // The node of the port to visit, and back; 1/0.
    int openDevice(const Port& port, int readTimeout, int writeTimeout) {
        return link_.openDevice(port, readTimeout, writeTimeout);
    }
    int closeDevice() { return link_.closeDevice(); }
    // Empties the transport's buffers.
    void reset() { link_.reset(); }

    // Sends the packet to the device on port; 1 when the device took it. A
    // device may answer with data of its own: that goes onto received, the
    // port's receive queue, as in a poll.
    int sendAppPacket(const std::uint8_t* bytes, int length, int port, MonitoredQueue& received);
    // The last sendAppPacket left its packet for a later sweep (the device
    // refused it while a DOV holds the port's pod, or the exchange could not
    // begin): the caller keeps it first in the port's queue.
    bool isPacketKept() const { return packetKept_; }
    // Polls the device on port; the length of a packet it returned (pushed
    // onto received), else 0.
    int getAppPacket(MonitoredQueue& received, int port);
    int isResponding() const { return linkStatus_ != FAILED; }
    // The outcome of the last exchange (LinkStatus); 0 before the first.
    int linkStatus() const { return linkStatus_; }

    unsigned msgSend(unsigned frameLength, int port);
    void procDataReceived(unsigned length);
    // Reads the reply to the frame just sent and unwraps it: its length, 0
    // when none came. A reply carrying another sequence number answers an
    // earlier frame (it came after that exchange gave up, or a repeat was
    // answered twice) and is passed over.
    unsigned readReply();
    int isAvailable(int port);

    std::uint32_t ackOkCount() const { return ackOkCount_; }
    std::uint32_t ackIdleCount() const { return ackIdleCount_; }
    std::uint32_t ackRetryCount() const { return ackRetryCount_; }
    std::uint32_t ackOtherCount() const { return ackOtherCount_; }

private:
    // The first length bytes of the packet buffer, for a log line.
    linklog::ByteDump packetDump(unsigned length) {
        return BDTPTransport::dumpBytes(length, link_.packetBuffer());
    }

    // Late replies passed over in one read before the exchange counts the
    // reply as missing.
    static constexpr int MAX_LATE_REPLIES = 2;
    // Numbers tried for a data frame: at most four in a row give a checksum
    // that needs escaping.
    static constexpr int SEQUENCES_FOR_A_FRAME = 5;

    BDTPTransport link_;
    // Held for each exchange: the master thread is not cancelled in the
    // middle of one.
    MutexObject transportLock_;
    PortQueries& queries_;
    int linkStatus_ = 0;
    // The receive queue of the port of the exchange; a packet is acknowledged
    // only once it is queued there.
    MonitoredQueue* receiveQueue_ = nullptr;
    int receivedLength_ = 0;
    std::uint8_t attempts_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t ackOkCount_ = 0;
    std::uint32_t ackIdleCount_ = 0;
    std::uint32_t ackRetryCount_ = 0;
    std::uint32_t ackOtherCount_ = 0;
    std::uint8_t mySequence_ = 1;
    std::uint32_t packetCounter_ = 0;
    // The caller's packet during a data exchange.
    const std::uint8_t* appPacket_ = nullptr;
    std::uint32_t appLength_ = 0;
    bool sendingData_ = false;
    // The device is known not to have taken the last attempt's frame (it was
    // not written whole, or the device answered Invalid). Only such a packet
    // may wait for a later sweep: sent again later it is a new frame, which
    // the device would take a second time.
    bool frameRefused_ = false;
    bool packetKept_ = false;
};
