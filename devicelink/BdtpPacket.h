#pragma once

#include "foundation/Streams.h"
#include "foundation/String.h"

// One BDTP packet, unframed: header byte (type in bits 7-6, sequence number
// in bits 5-0), two address bytes, length L, then for L >= 1 a command code
// and L - 1 payload bytes. 4 to 256 bytes, kept inline.
class BdtpPacket : public Object {
public:
    static constexpr int TYPE_DATA = 0x00;
    static constexpr int TYPE_POLL = 0x40;
    static constexpr int TYPE_ACKNOWLEDGE = 0x80;
    static constexpr int TYPE_OUT_OF_BAND = 0xC0;
    static constexpr int POLL_COMMAND_CODE = 0x70;
    static constexpr int MAX_PACKET_SIZE = 256;
    static constexpr int MAX_PAYLOAD_DATA_SIZE = 251;

    // The command codes each type allows, ascending.
    static constexpr int DATA_COMMAND_CODES[] = {
        0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x10, 0x11,
        0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x24, 0x25, 0x26,
        0x2D, 0x2E, 0x30, 0x31, 0x32, 0x33, 0x38, 0x39, 0x3A, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46,
        0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
        0x58, 0x59, 0x5A, 0x5B, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A,
        0x6B, 0x6C, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
        0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6,
    };
    static constexpr int ACKNOWLEDGE_COMMAND_CODES[] = {1, 2, 4, 5, 8, 16, 20};
    static constexpr int OUT_OF_BAND_COMMAND_CODES[] = {1, 4, 5, 8, 9};

    static bool isValidType(int type);
    static bool isValidSequenceNumber(int sequenceNumber);
    static bool isValidAddress(int address);
    static bool isValidPayloadDataSize(int size);
    static bool isValidCommandCode(int commandCode, int type);
    static bool isKnownCommandCode(int commandCode);

    // Each throws IllegalArgumentException named after itself.
    static void checkType(int type);
    static void checkSequenceNumber(int sequenceNumber);
    static void checkAddress(int address);
    static void checkCommandCode(int commandCode, int type);
    static void checkPayloadDataSize(int size);

    // A cleared, invalid packet.
    BdtpPacket();
    BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress);
    BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress, int commandCode);
    BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress, int commandCode,
               const Ubyte* data, int size);
    explicit BdtpPacket(const BdtpPacket* other);
    BdtpPacket(const BdtpPacket&) = default;
    BdtpPacket& operator=(const BdtpPacket&) = default;

    // Every form checks all its arguments before it stores anything.
    void setValue(int type, int sequenceNumber, int firstAddress, int secondAddress);
    void setValue(int type, int sequenceNumber, int firstAddress, int secondAddress,
                  int commandCode);
    // A payload section, also when size is 0.
    void setValue(int type, int sequenceNumber, int firstAddress, int secondAddress,
                  int commandCode, const Ubyte* data, int size);
    // An invalid source clears this packet.
    void setValue(const BdtpPacket* other);

    // These four and the two below throw for an invalid packet.
    int getType() const;
    int getSequenceNumber() const;
    int getFirstAddress() const;
    int getSecondAddress() const;
    int getCommandCode() const;
    int getPayloadDataSize() const;
    bool hasCommandCode() const { return commandCodePresent_; }
    bool hasPayloadData() const { return payloadDataPresent_; }
    virtual bool isValid() const { return valid_; }

    // In place, whether valid or not.
    void setSequenceNumber(int sequenceNumber);
    void setPayloadDataSize(int size);
    void setPayloadData(const Ubyte* data, int offset, int count);
    // At most max payload bytes into dest; how many.
    int getPayloadData(Ubyte* dest, int max) const;
    int getPayloadByteAt(int index) const;
    void clear();

    // The packet's bytes in one array write, then a flush: one frame on a
    // frame stream.
    void writeTo(OutputStream* out) const;
    // Exactly the packet's own bytes, 4, 5 or 4 + L, whatever their type,
    // addresses and command code; each array read must deliver all it asks.
    void readFrom(InputStream* in);

    // A plain BdtpPacket with the same bytes, whatever class this is.
    Object* clone() const override;
    // The class name and the bytes in hexadecimal: "BdtpPacket [40 60 60 1 70]".
    String toString() const override;

protected:
    void checkPacketValid() const;
    // The payload bytes in hexadecimal, separated by blanks.
    String payloadText() const;

private:
    static void checkHeader(int type, int sequenceNumber, int firstAddress, int secondAddress);
    // Bytes 0 to 3, and the flags of a valid packet of that shape.
    void storeHeader(int type, int sequenceNumber, int firstAddress, int secondAddress,
                     int lengthByte);

    Ubyte packetBytes_[MAX_PACKET_SIZE] = {};
    int packetLength_ = 0;
    bool commandCodePresent_ = false;
    bool payloadDataPresent_ = false;
    bool valid_ = false;
};
