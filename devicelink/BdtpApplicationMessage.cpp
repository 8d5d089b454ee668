/*
 * Builds the data packets of the firmware-update exchange on top of BdtpPacket. The echo and
 * upgrade builders lay out their payload in a stack array and copy it into a new message through
 * setValue. The transfer builders go through the private createTransferMessage, which sizes the
 * packet, writes the four header bytes and then the body. Sequence numbers and sizes are checked
 * in the base class, so a bad argument surfaces as its exception.
 */
#include "devicelink/BdtpApplicationMessage.h"

#include <memory>

#include "devicelink/ByteArrayOutputStream.h"

namespace {

// Two identifiers and the mode byte: 2 * 8 + 1 = 17 with 8-byte identifiers.
constexpr int UPGRADE_REQUEST_SIZE = 2 * HalvernUid::LENGTH + 1;
constexpr int ECHO_SIZE = HalvernUid::LENGTH + 1;

}  // namespace

// Leaves the message without a payload section: the length byte is 1 and getPayloadDataSize
// throws.
void BdtpApplicationMessage::setValue(int sequenceNumber, int commandCode) {
    BdtpPacket::setValue(TYPE_DATA, sequenceNumber, ADDRESS, ADDRESS, commandCode);
}

void BdtpApplicationMessage::setValue(int sequenceNumber, int commandCode, const Ubyte* data,
                                      int size) {
    BdtpPacket::setValue(TYPE_DATA, sequenceNumber, ADDRESS, ADDRESS, commandCode, data, size);
}

BdtpApplicationMessage* BdtpApplicationMessage::createDeviceEcho(int sequenceNumber,
                                                                 const HalvernUid& uid, int flag) {
    Ubyte payload[ECHO_SIZE] = {};
    for (int i = 0; i < HalvernUid::LENGTH; ++i) payload[i] = static_cast<Ubyte>(uid.byteAt(i));
    payload[HalvernUid::LENGTH] = static_cast<Ubyte>(flag);
    // Held by unique_ptr until complete, because setValue throws on a sequence number outside 0 to
    // 63 and the message would then leak.
    std::unique_ptr<BdtpApplicationMessage> message(new BdtpApplicationMessage);
    message->setValue(sequenceNumber, DEVICE_ECHO, payload, ECHO_SIZE);
    return message.release();
}

BdtpApplicationMessage* BdtpApplicationMessage::createUpgradeRequest(
    int sequenceNumber, const HalvernUid& ownUid, const HalvernUid& destinationUid, int mode) {
    Ubyte payload[UPGRADE_REQUEST_SIZE] = {};
    {
        ByteArrayOutputStream out(payload, UPGRADE_REQUEST_SIZE);
        destinationUid.writeTo(out);
        ownUid.writeTo(out);
        out.write(mode);
    }
    std::unique_ptr<BdtpApplicationMessage> message(new BdtpApplicationMessage);
    message->setValue(sequenceNumber, UPGRADE_REQUEST, payload, UPGRADE_REQUEST_SIZE);
    return message.release();
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferMessage(int sequenceNumber, int n) {
    return createTransferMessage(sequenceNumber, n, nullptr);
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferMessage(int sequenceNumber, int n,
                                                                      const Ubyte* body) {
    // The header counts against the 251-byte limit, so n can be at most 247.
    BdtpPacket::checkPayloadDataSize(n + TRANSFER_HEADER_SIZE);
    Ubyte payload[MAX_PAYLOAD_DATA_SIZE] = {};
    std::unique_ptr<BdtpApplicationMessage> message(new BdtpApplicationMessage);
    message->setValue(sequenceNumber, TRANSFER_MESSAGE, payload, n + TRANSFER_HEADER_SIZE);
    message->setTransferHeader(n);
    // The body follows the header at payload offset 4; without one, those bytes stay zero from the
    // cleared array.
    if (body != nullptr) message->setPayloadData(body, TRANSFER_HEADER_SIZE, n);
    return message.release();
}

BdtpApplicationMessage* BdtpApplicationMessage::createSectorData(int sequenceNumber,
                                                                 int sectorNumber,
                                                                 const Ubyte* data, int subType) {
    Ubyte body[3 + SECTOR_SIZE] = {};
    body[0] = static_cast<Ubyte>(subType);
    // Only the low 16 bits travel: sector 0x0123 gives 01 23.
    body[1] = static_cast<Ubyte>(sectorNumber >> 8);
    body[2] = static_cast<Ubyte>(sectorNumber);
    // Reads 128 bytes whatever the sector, so a shorter last one must be padded by the caller.
    for (int i = 0; i < SECTOR_SIZE; ++i) body[3 + i] = data[i];
    // Here n is 131, which makes a 135-byte payload and a 140-byte packet.
    return createTransferMessage(sequenceNumber, 3 + SECTOR_SIZE, body);
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferComplete(int sequenceNumber) {
    const Ubyte body[] = {TRANSFER_COMPLETE};
    return createTransferMessage(sequenceNumber, 1, body);
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferControl(int sequenceNumber,
                                                                      int flag) {
    const Ubyte body[] = {static_cast<Ubyte>(flag != 0 ? START_LAST_FILE : START_FILE)};
    return createTransferMessage(sequenceNumber, 1, body);
}

// Throws through setPayloadData unless the payload section has at least four bytes. n is cut to a
// byte and not compared with the real payload size.
void BdtpApplicationMessage::setTransferHeader(int n) {
    const Ubyte header[TRANSFER_HEADER_SIZE] = {FIRMWARE_TRANSFER, 0, 0, static_cast<Ubyte>(n)};
    setPayloadData(header, 0, TRANSFER_HEADER_SIZE);
}
