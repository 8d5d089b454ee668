#pragma once

#include "devicelink/BdtpPacket.h"

class HalvernUid;

// The link's acknowledge: a packet of type 0x80 whose command code is one of
// the seven acknowledge codes, from and to the default addresses (0x60 and
// 0x60 unless changed), with a payload for ACK_PAYLOAD.
class BdtpAcknowledge : public BdtpPacket {
public:
    static constexpr int ACK_OK = 1;
    static constexpr int ACK_RETRY = 2;
    static constexpr int ACK_IDLE = 4;
    static constexpr int ACK_FLUSHED = 5;
    static constexpr int ACK_BUSY = 8;
    static constexpr int ACK_INVALID = 16;
    static constexpr int ACK_PAYLOAD = 20;

    // An empty, invalid packet.
    BdtpAcknowledge() = default;
    BdtpAcknowledge(int sequenceNumber, int code);
    BdtpAcknowledge(int sequenceNumber, int code, const Ubyte* data, int size);

    using BdtpPacket::setValue;
    void setValue(int sequenceNumber, int code);
    void setValue(int sequenceNumber, int code, const Ubyte* data, int size);

    // New acknowledges the caller owns; the forms without a sequence number use 0.
    static BdtpAcknowledge* createOk(int sequenceNumber = 0);
    static BdtpAcknowledge* createRetry(int sequenceNumber = 0);
    static BdtpAcknowledge* createIdle(int sequenceNumber = 0);
    static BdtpAcknowledge* createFlushed(int sequenceNumber = 0);
    static BdtpAcknowledge* createBusy(int sequenceNumber = 0);
    static BdtpAcknowledge* createInvalid(int sequenceNumber = 0);
    static BdtpAcknowledge* createPayload(int sequenceNumber, const Ubyte* data, int size);
    // The identifier's eight bytes as it writes them to a stream.
    static BdtpAcknowledge* createPayload(int sequenceNumber, const HalvernUid& uid);
    static BdtpAcknowledge* createPayload(const HalvernUid& uid);

    static int getDefaultFirstAddress() { return defaultFirstAddress; }
    static int getDefaultSecondAddress() { return defaultSecondAddress; }
    static void setDefaultFirstAddress(int address);
    static void setDefaultSecondAddress(int address);

    // Valid, of type 0x80, with an acknowledge code. A valid type-0x80 packet
    // without a command code throws RuntimeException.
    bool isValid() const override;
    // "BdtpAcknowledge [sequence number=5, command=Ack Ok]".
    String toString() const override;

private:
    static int defaultFirstAddress;
    static int defaultSecondAddress;
};
