/*
 * Answers sector requests by reading the image strictly forwards, holding the latest sector so
 * that it can be sent again. handle takes over the packet and sorts requests from other transfer
 * messages; handleSectorDonePacket then chooses between the next sector, a repeat and transfer
 * complete. The completion flag and the time of the last request are also read from outside, to
 * end or abandon the transfer.
 */
#include "devicelink/TransferSendHandler.h"

#include <algorithm>
#include <memory>

#include "devicelink/SocketSend.h"
#include "foundation/Exceptions.h"
#include "foundation/Report.h"

namespace {

// Transfer type, block number (2), count, sub-type, sector number (2).
constexpr int SECTOR_REQUEST_SIZE = 7;
// Index of the sub-type: it follows 1 + 2 + 1 bytes. The sector number is then at 5 and 6.
constexpr int SUB_TYPE = 4;
constexpr Ubyte FILL = 0xFF;

}  // namespace

TransferSendHandler::TransferSendHandler(DezeduSocket& socket, InputStream& image)
    : socket_(socket), image_(image), lastRequest_(platform::clock().now()) {}

int TransferSendHandler::handle(BdtpPacket* packet) {
    // Owns the packet from the first line, so it is deleted on every way out, exceptions included.
    const std::unique_ptr<BdtpPacket> owned(packet);
    if (packet->getCommandCode() != BdtpApplicationMessage::TRANSFER_MESSAGE) {
        throw new RuntimeException("TransferSendHandler::handle");
    }
    // The size is tested before any byte is read; seven bytes guarantee that index 6, the last one
    // used, exists.
    const bool sectorRequest =
        packet->hasPayloadData() && packet->getPayloadDataSize() >= SECTOR_REQUEST_SIZE &&
        packet->getPayloadByteAt(0) == BdtpApplicationMessage::FIRMWARE_TRANSFER &&
        packet->getPayloadByteAt(SUB_TYPE) == BdtpApplicationMessage::SECTOR_REQUEST;
    if (sectorRequest) {
        handleSectorDonePacket(*packet);
    } else {
        handleDefault(*packet);
    }
    return 0;
}

void TransferSendHandler::resetTimer() {
    lastRequest_ = platform::clock().now();
}

platform::Clock::Duration TransferSendHandler::getElapsedTime() const {
    return platform::clock().now() - lastRequest_;
}

int TransferSendHandler::getSectorNumber(const BdtpPacket& packet) {
    // High byte first: bytes 01 2C give 300. The caller must have checked the payload size.
    return packet.getPayloadByteAt(5) << 8 | packet.getPayloadByteAt(6);
}

void TransferSendHandler::sendPacket(BdtpPacket* packet) {
    sendNewPacket(socket_, packet);
}

void TransferSendHandler::handleSectorDonePacket(const BdtpPacket& packet) {
    resetTimer();
    const int s = getSectorNumber(packet);
    reportLine(String("current sector ") + s);
    // Tested first because the end of the image closes the stream and resets currentSector_ to
    // NO_SECTOR; a late request would otherwise be taken for a first one and read the closed
    // stream. With current sector 5, a request for 6 reads on, 5 repeats the buffer, and 4 or 7
    // throws.
    if (isTransferComplete()) {
        sendPacket(BdtpApplicationMessage::createTransferComplete(0));
    } else if (currentSector_ == NO_SECTOR || s == currentSector_ + 1) {
        sendSector(s);
    } else if (s == currentSector_) {
        sendPacket(BdtpApplicationMessage::createSectorData(0, s, sector_,
                                                            BdtpApplicationMessage::SECTOR_DATA));
    } else {
        throw new IoException("TransferSendHandler::handleSectorDonePacket");
    }
}

void TransferSendHandler::handleDefault(const BdtpPacket& packet) {
    // The timer is left alone, so messages of this kind do not prolong the wait for a sector
    // request.
    reportLine(String("TransferSendHandler::handleDefault: unhandled sub type: ") +
               packet.toString());
}

void TransferSendHandler::sendSector(int sectorNumber) {
    const int n = image_.read(sector_, BdtpApplicationMessage::SECTOR_SIZE);
    if (n > 0) {
        // Pads a short last sector: an image of 300 bytes ends with 44 bytes and 84 of fill. The
        // request after it finds the end of the stream and gets transfer complete.
        std::fill(sector_ + n, sector_ + BdtpApplicationMessage::SECTOR_SIZE, FILL);
        currentSector_ = sectorNumber;
        sendPacket(BdtpApplicationMessage::createSectorData(0, sectorNumber, sector_,
                                                            BdtpApplicationMessage::SECTOR_DATA));
        return;
    }
    if (n == 0) {
        // The stream has bytes left by its own account but yields none: the
        // image changed under it.
        throw new IoException("TransferSendHandler::sendSector: image cut short");
    }
    setTransferComplete(true);
    image_.close();
    currentSector_ = NO_SECTOR;
    sendPacket(BdtpApplicationMessage::createTransferComplete(0));
    reportLine("Transfer complete. Resetting remote device...");
}
