/*
 * Builds the link's acknowledge packets and turns them into text. The constructors that take a
 * code and the create functions all end in setValue, which hands BdtpPacket the acknowledge type
 * and the two default addresses. Those defaults are shared by the whole class and read at each
 * setValue, so a change reaches only packets set afterwards.
 */
#include "devicelink/BdtpAcknowledge.h"

#include "devicelink/ByteArrayOutputStream.h"
#include "devicelink/HalvernUid.h"

int BdtpAcknowledge::defaultFirstAddress = 0x60;
int BdtpAcknowledge::defaultSecondAddress = 0x60;

namespace {

// Payload acknowledges never get here, because toString() returns their text first.
const char* codeText(int code) {
    switch (code) {
        case BdtpAcknowledge::ACK_OK:
            return "Ack Ok";
        case BdtpAcknowledge::ACK_RETRY:
            return "Ack Retry";
        case BdtpAcknowledge::ACK_IDLE:
            return "Ack Idle";
        case BdtpAcknowledge::ACK_FLUSHED:
            return "Ack Flushed";
        case BdtpAcknowledge::ACK_BUSY:
            return "Ack Busy";
        default:
            // ACK_INVALID: a valid acknowledge has no other code left.
            return "Ack Invalid";
    }
}

}  // namespace

BdtpAcknowledge::BdtpAcknowledge(int sequenceNumber, int code) {
    setValue(sequenceNumber, code);
}

BdtpAcknowledge::BdtpAcknowledge(int sequenceNumber, int code, const Ubyte* data, int size) {
    setValue(sequenceNumber, code, data, size);
}

// The code is passed on as it is; this class checks it only later, in isValid().
void BdtpAcknowledge::setValue(int sequenceNumber, int code) {
    BdtpPacket::setValue(TYPE_ACKNOWLEDGE, sequenceNumber, defaultFirstAddress,
                         defaultSecondAddress, code);
}

void BdtpAcknowledge::setValue(int sequenceNumber, int code, const Ubyte* data, int size) {
    BdtpPacket::setValue(TYPE_ACKNOWLEDGE, sequenceNumber, defaultFirstAddress,
                         defaultSecondAddress, code, data, size);
}

BdtpAcknowledge* BdtpAcknowledge::createOk(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_OK);
}

BdtpAcknowledge* BdtpAcknowledge::createRetry(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_RETRY);
}

BdtpAcknowledge* BdtpAcknowledge::createIdle(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_IDLE);
}

BdtpAcknowledge* BdtpAcknowledge::createFlushed(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_FLUSHED);
}

BdtpAcknowledge* BdtpAcknowledge::createBusy(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_BUSY);
}

BdtpAcknowledge* BdtpAcknowledge::createInvalid(int sequenceNumber) {
    return new BdtpAcknowledge(sequenceNumber, ACK_INVALID);
}

BdtpAcknowledge* BdtpAcknowledge::createPayload(int sequenceNumber, const Ubyte* data, int size) {
    return new BdtpAcknowledge(sequenceNumber, ACK_PAYLOAD, data, size);
}

// The identifier is written through a stream into a local buffer, and the payload length is the
// number of bytes actually written, not the buffer's size.
BdtpAcknowledge* BdtpAcknowledge::createPayload(int sequenceNumber, const HalvernUid& uid) {
    Ubyte bytes[HalvernUid::LENGTH];
    ByteArrayOutputStream out(bytes, HalvernUid::LENGTH);
    uid.writeTo(out);
    return createPayload(sequenceNumber, bytes, out.size());
}

BdtpAcknowledge* BdtpAcknowledge::createPayload(const HalvernUid& uid) {
    return createPayload(0, uid);
}

void BdtpAcknowledge::setDefaultFirstAddress(int address) {
    // Checked before the assignment, so an address that makes the check throw leaves the old
    // default in place.
    checkAddress(address);
    defaultFirstAddress = address;
}

void BdtpAcknowledge::setDefaultSecondAddress(int address) {
    checkAddress(address);
    defaultSecondAddress = address;
}

bool BdtpAcknowledge::isValid() const {
    // The order matters: the type and the command code are read only once the base class finds the
    // packet valid, and the code is judged only for an acknowledge.
    return BdtpPacket::isValid() && getType() == TYPE_ACKNOWLEDGE &&
           isValidCommandCode(getCommandCode(), TYPE_ACKNOWLEDGE);
}

String BdtpAcknowledge::toString() const {
    String text = getClassName() + " [";
    // Tested first so that no field of an invalid packet is read for the text.
    if (!isValid()) {
        return text + "packet invalid]";
    }
    text = text + "sequence number=" + getSequenceNumber() + ", command=";
    if (getCommandCode() == ACK_PAYLOAD) {
        // The first bracket closes the data, the second the whole text: "[sequence number=5,
        // command=Ack Payload, data=[...]]".
        return text + "Ack Payload, data=[" + payloadText() + "]]";
    }
    return text + codeText(getCommandCode()) + "]";
}
