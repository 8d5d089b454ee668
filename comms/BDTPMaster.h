#pragma once

#include <cstdint>
#include <memory>

#include "comms/BDTPTransport.h"
#include "comms/LinkServices.h"
#include "comms/MonitoredQueue.h"

// The polling role on the CIP-side links: one object for all CIP-side ports,
// used by the master thread only. Each exchange sends one frame and waits for
// one reply, and repeats the frame up to two more times when the reply is
// missing, damaged or an Invalid acknowledge.
class BDTPMaster : public BDTPTransport {
public:
    enum LinkStatus { FAILED = 1, RECEIVED = 2, RETRY = 3, INVALID = 4, IDLE = 5, OTHER_ACK = 6 };
    static constexpr std::uint8_t MAX_ATTEMPTS = 3;

    explicit BDTPMaster(LinkServices& services);
    ~BDTPMaster() override;

    // Sends the oldest packet of source to the device on port; 1 when the
    // device took it.
    int sendAppPacket(MonitoredQueue* source, int port) override;
    // Polls the device on port; the length of a packet it returned (pushed
    // onto out), else 0.
    int getAppPacket(MonitoredQueue* out, int port, int maxLength) override;
    // Hands a packet received in the last exchange to the queue of the port
    // just visited; its length, or 0.
    int takeReceived(MonitoredQueue* out, int maxLength);
    int isResponding() const { return linkStatus_ != FAILED; }

    unsigned msgSend(unsigned frameLength, int port);
    void procDataReceived(unsigned length);
    int isAvailable(int port);

    std::uint32_t ackOkCount() const { return ackOkCount_; }
    std::uint32_t ackIdleCount() const { return ackIdleCount_; }
    std::uint32_t ackRetryCount() const { return ackRetryCount_; }
    std::uint32_t ackOtherCount() const { return ackOtherCount_; }

private:
    LinkServices& services_;
    std::unique_ptr<MonitoredQueue> receiveSlot_;
    std::uint8_t attempts_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t ackOkCount_ = 0;
    std::uint32_t ackIdleCount_ = 0;
    std::uint32_t ackRetryCount_ = 0;
    std::uint32_t ackOtherCount_ = 0;
    ByteRing resendRing_;
    std::uint8_t mySequence_ = 1;
    std::uint32_t packetCounter_ = 0;
    // The application packet of the exchange, kept apart from the packet
    // buffer, which each reply overwrites, so that it can be queued again.
    std::uint8_t appPacket_[FRAME_SIZE] = {};
    std::uint32_t appLength_ = 0;
    bool sendingData_ = false;
};
