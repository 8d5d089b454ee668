#pragma once

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/BdtpPacketHandler.h"
#include "devicelink/DezeduSocket.h"
#include "platform/Clock.h"

// Serves the peer's sector requests from the image stream, 128 bytes a
// sector in the order of the stream, and sends transfer complete at its end.
// A request must repeat the current sector (it gets the same bytes again) or
// ask for the next one; the first may name any number. Any other request, and
// a stream that fails or stops short of its end, fails the transfer
// (IoException) rather than send the wrong bytes under a sector's number.
// Requests after the end are answered with transfer complete again.
class TransferSendHandler : public BdtpPacketHandler, public Object {
public:
    static constexpr int NO_SECTOR = -1;

    // The image stream is not owned; the handler closes it at its end.
    TransferSendHandler(DezeduSocket& socket, InputStream& image);

    // A packet that is not a transfer message throws RuntimeException; a
    // transfer message other than a sector request is printed and dropped.
    int handle(BdtpPacket* packet) override;

    // The time of the last sector request is now.
    void resetTimer();
    platform::Clock::Duration getElapsedTime() const;
    static int getSectorNumber(const BdtpPacket& packet);
    void sendPacket(BdtpPacket* packet);
    bool isTransferComplete() const { return transferComplete_ != 0; }
    void setTransferComplete(bool complete) { transferComplete_ = complete ? 1 : 0; }

private:
    void handleSectorDonePacket(const BdtpPacket& packet);
    void handleDefault(const BdtpPacket& packet);
    void sendSector(int sectorNumber);

    DezeduSocket& socket_;
    InputStream& image_;
    int currentSector_ = NO_SECTOR;
    Ubyte sector_[BdtpApplicationMessage::SECTOR_SIZE] = {};
    int transferComplete_ = 0;
    platform::Clock::Duration lastRequest_;
};
