#pragma once

#include "devicelink/BdtpPacket.h"
#include "devicelink/HalvernUid.h"

// The data packets of the firmware-update conversation, from and to the
// addresses 0x70 0x70. The builders return new packets the caller owns
// (normally handed straight to DezeduSocket::send) with sequence number 0,
// which the socket replaces with that of the poll that carries them.
class BdtpApplicationMessage : public BdtpPacket {
public:
    static constexpr int ADDRESS = 0x70;

    static constexpr int DEVICE_PING = 0x70;
    static constexpr int DEVICE_ECHO = 0x71;
    static constexpr int UPGRADE_REQUEST = 0x45;
    static constexpr int TRANSFER_MESSAGE = 0x06;

    // The mode of the upgrade request: upgrade the firmware.
    static constexpr int UPGRADE_FIRMWARE = 0x12;
    // Transfer messages: byte 0 the transfer type, bytes 1-2 the block
    // number, byte 3 the count n of the bytes after it, byte 4 the sub-type.
    static constexpr int TRANSFER_HEADER_SIZE = 4;
    static constexpr int FIRMWARE_TRANSFER = 1;
    static constexpr int START_FILE = 0x11;
    static constexpr int SECTOR_DATA = 0x12;
    static constexpr int SECTOR_REQUEST = 0x13;
    static constexpr int TRANSFER_COMPLETE = 0x14;
    static constexpr int START_LAST_FILE = 0x1A;
    static constexpr int SECTOR_SIZE = 128;

    BdtpApplicationMessage() = default;

    using BdtpPacket::setValue;
    void setValue(int sequenceNumber, int commandCode);
    void setValue(int sequenceNumber, int commandCode, const Ubyte* data, int size);

    // Echo: the identifier's 8 bytes, then the flag.
    static BdtpApplicationMessage* createDeviceEcho(int sequenceNumber, const HalvernUid& uid,
                                                    int flag);
    // Upgrade request: the DOV's identifier, this unit's, then the mode.
    static BdtpApplicationMessage* createUpgradeRequest(int sequenceNumber,
                                                        const HalvernUid& ownUid,
                                                        const HalvernUid& destinationUid, int mode);
    // A transfer message whose n bytes after the header are zero for the caller to fill.
    static BdtpApplicationMessage* createTransferMessage(int sequenceNumber, int n);
    // The sub-type, the sector number high byte first and the 128 bytes.
    static BdtpApplicationMessage* createSectorData(int sequenceNumber, int sectorNumber,
                                                    const Ubyte* data, int subType);
    static BdtpApplicationMessage* createTransferComplete(int sequenceNumber);
    // Sub-type 0x1A when the flag is non-zero, else 0x11.
    static BdtpApplicationMessage* createTransferControl(int sequenceNumber, int flag);

    // Writes the transfer header 1, 0, 0, n at the front of the payload.
    void setTransferHeader(int n);

private:
    static BdtpApplicationMessage* createTransferMessage(int sequenceNumber, int n,
                                                         const Ubyte* body);
};
