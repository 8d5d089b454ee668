/*
 * Holds one unframed packet in a fixed buffer and keeps its length byte, total length and presence
 * flags in step. The setValue forms check their arguments, let storeHeader set the shape for the
 * given length byte, and then add the command code and payload. readFrom fills the same state from
 * a stream, and writeTo sends it out again. Getters rely on the valid flag, which clear drops and
 * which readFrom sets only after the last byte has arrived.
 */
#include "devicelink/BdtpPacket.h"

#include <algorithm>
#include <cstring>

#include "foundation/Arrays.h"
#include "foundation/Exceptions.h"
#include "foundation/Integer.h"

namespace {

// Binary search needs the code tables in ascending order; an entry added out of place could make
// valid codes be refused.
template <std::size_t N>
bool listed(const int (&codes)[N], int code) {
    return Arrays::binarySearch(codes, static_cast<int>(N), code) != -1;
}

// Lower-case hexadecimal without leading zeros, separated by blanks.
String hexBytes(const Ubyte* bytes, int n) {
    String text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            text += " ";
        }
        text += Integer::toString(bytes[i], 16);
    }
    return text;
}

}  // namespace

bool BdtpPacket::isValidType(int type) {
    return type == TYPE_DATA || type == TYPE_POLL || type == TYPE_ACKNOWLEDGE ||
           type == TYPE_OUT_OF_BAND;
}

// The cast turns negative numbers into huge ones, so one comparison covers both ends: -1 becomes
// 4294967295 and fails. The address and size checks work the same way.
bool BdtpPacket::isValidSequenceNumber(int sequenceNumber) {
    return static_cast<unsigned>(sequenceNumber) <= 63u;
}

bool BdtpPacket::isValidAddress(int address) {
    return static_cast<unsigned>(address) <= 255u;
}

// The limit of 251 fills the buffer exactly: 4 header bytes, the command code and 251 payload
// bytes make 256.
bool BdtpPacket::isValidPayloadDataSize(int size) {
    return static_cast<unsigned>(size) <= static_cast<unsigned>(MAX_PAYLOAD_DATA_SIZE);
}

// The same code can be valid for one type and not for another: 0x10 passes for data and
// acknowledge packets but not for out-of-band ones.
bool BdtpPacket::isValidCommandCode(int commandCode, int type) {
    switch (type) {
        case TYPE_POLL:
            return commandCode == POLL_COMMAND_CODE;
        case TYPE_DATA:
            return listed(DATA_COMMAND_CODES, commandCode);
        case TYPE_ACKNOWLEDGE:
            return listed(ACKNOWLEDGE_COMMAND_CODES, commandCode);
        case TYPE_OUT_OF_BAND:
            return listed(OUT_OF_BAND_COMMAND_CODES, commandCode);
        default:
            return false;
    }
}

bool BdtpPacket::isKnownCommandCode(int commandCode) {
    return listed(ACKNOWLEDGE_COMMAND_CODES, commandCode) || commandCode == POLL_COMMAND_CODE ||
           listed(DATA_COMMAND_CODES, commandCode) ||
           listed(OUT_OF_BAND_COMMAND_CODES, commandCode);
}

void BdtpPacket::checkType(int type) {
    if (!isValidType(type)) {
        throw new IllegalArgumentException("BdtpPacket::checkType");
    }
}

void BdtpPacket::checkSequenceNumber(int sequenceNumber) {
    if (!isValidSequenceNumber(sequenceNumber)) {
        throw new IllegalArgumentException("BdtpPacket::checkSequenceNumber");
    }
}

void BdtpPacket::checkAddress(int address) {
    if (!isValidAddress(address)) {
        throw new IllegalArgumentException("BdtpPacket::checkAddress");
    }
}

void BdtpPacket::checkCommandCode(int commandCode, int type) {
    if (!isValidCommandCode(commandCode, type)) {
        throw new IllegalArgumentException("BdtpPacket::checkCommandCode");
    }
}

void BdtpPacket::checkPayloadDataSize(int size) {
    if (!isValidPayloadDataSize(size)) {
        throw new IllegalArgumentException("BdtpPacket::checkPayloadDataSize");
    }
}

// Checks run in this order, so with several bad arguments the first one decides which exception is
// thrown.
void BdtpPacket::checkHeader(int type, int sequenceNumber, int firstAddress, int secondAddress) {
    checkType(type);
    checkSequenceNumber(sequenceNumber);
    checkAddress(firstAddress);
    checkAddress(secondAddress);
}

BdtpPacket::BdtpPacket() = default;

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress) {
    setValue(type, sequenceNumber, firstAddress, secondAddress);
}

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress,
                       int commandCode) {
    setValue(type, sequenceNumber, firstAddress, secondAddress, commandCode);
}

BdtpPacket::BdtpPacket(int type, int sequenceNumber, int firstAddress, int secondAddress,
                       int commandCode, const Ubyte* data, int size) {
    setValue(type, sequenceNumber, firstAddress, secondAddress, commandCode, data, size);
}

// A null source throws, while an invalid one gives an invalid packet.
BdtpPacket::BdtpPacket(const BdtpPacket* other) {
    setValue(other);
}

// Expects checked arguments. The length byte counts the command code and payload, so a 9-byte
// payload gives 10 and a packet of 14 bytes. The payload flag is left false, and a caller with a
// payload must set it afterwards.
void BdtpPacket::storeHeader(int type, int sequenceNumber, int firstAddress, int secondAddress,
                             int lengthByte) {
    // The type uses bits 7-6 and the number bits 5-0, so they never overlap: 0x40 | 5 is 0x45.
    packetBytes_[0] = static_cast<Ubyte>(type | sequenceNumber);
    packetBytes_[1] = static_cast<Ubyte>(firstAddress);
    packetBytes_[2] = static_cast<Ubyte>(secondAddress);
    packetBytes_[3] = static_cast<Ubyte>(lengthByte);
    packetLength_ = 4 + lengthByte;
    commandCodePresent_ = lengthByte >= 1;
    payloadDataPresent_ = false;
    valid_ = true;
}

void BdtpPacket::setValue(int type, int sequenceNumber, int firstAddress, int secondAddress) {
    checkHeader(type, sequenceNumber, firstAddress, secondAddress);
    storeHeader(type, sequenceNumber, firstAddress, secondAddress, 0);
}

void BdtpPacket::setValue(int type, int sequenceNumber, int firstAddress, int secondAddress,
                          int commandCode) {
    checkHeader(type, sequenceNumber, firstAddress, secondAddress);
    checkCommandCode(commandCode, type);
    storeHeader(type, sequenceNumber, firstAddress, secondAddress, 1);
    packetBytes_[4] = static_cast<Ubyte>(commandCode);
}

void BdtpPacket::setValue(int type, int sequenceNumber, int firstAddress, int secondAddress,
                          int commandCode, const Ubyte* data, int size) {
    checkHeader(type, sequenceNumber, firstAddress, secondAddress);
    checkCommandCode(commandCode, type);
    checkPayloadDataSize(size);
    storeHeader(type, sequenceNumber, firstAddress, secondAddress, size + 1);
    packetBytes_[4] = static_cast<Ubyte>(commandCode);
    // With size 0 data may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (size > 0) {
        std::memcpy(packetBytes_ + 5, data, static_cast<std::size_t>(size));
    }
    // Set for size 0 too, so getPayloadDataSize then returns 0 instead of throwing. On the wire
    // such a packet looks like one without payload, and readFrom restores it as that.
    payloadDataPresent_ = true;
}

void BdtpPacket::setValue(const BdtpPacket* other) {
    if (other == nullptr) {
        throw new NullPointerException("BdtpPacket::setValue");
    }
    if (!other->valid_) {
        clear();
        return;
    }
    packetLength_ = other->packetLength_;
    commandCodePresent_ = other->commandCodePresent_;
    payloadDataPresent_ = other->payloadDataPresent_;
    valid_ = true;
    // Copies just the bytes in use; whatever lies beyond packetLength_ in this buffer stays.
    std::memcpy(packetBytes_, other->packetBytes_, static_cast<std::size_t>(packetLength_));
}

void BdtpPacket::checkPacketValid() const {
    if (!valid_) {
        throw new IllegalArgumentException("BdtpPacket::checkPacketValid");
    }
}

int BdtpPacket::getType() const {
    checkPacketValid();
    return packetBytes_[0] & 0xC0;
}

int BdtpPacket::getSequenceNumber() const {
    checkPacketValid();
    return packetBytes_[0] & 0x3F;
}

int BdtpPacket::getFirstAddress() const {
    checkPacketValid();
    return packetBytes_[1];
}

int BdtpPacket::getSecondAddress() const {
    checkPacketValid();
    return packetBytes_[2];
}

// An invalid packet gives IllegalArgumentException, a valid one without a command code
// RuntimeException.
int BdtpPacket::getCommandCode() const {
    checkPacketValid();
    if (!commandCodePresent_) {
        throw new RuntimeException("BdtpPacket::getCommandCode");
    }
    return packetBytes_[4];
}

int BdtpPacket::getPayloadDataSize() const {
    checkPacketValid();
    if (!payloadDataPresent_) {
        throw new RuntimeException("BdtpPacket::getPayloadDataSize");
    }
    // The length byte also counts the command code, hence the 1 taken off.
    return packetBytes_[3] - 1;
}

// Replaces the low six bits and keeps the type. On an invalid packet it changes the byte but does
// not make the packet valid.
void BdtpPacket::setSequenceNumber(int sequenceNumber) {
    checkSequenceNumber(sequenceNumber);
    packetBytes_[0] = static_cast<Ubyte>((packetBytes_[0] & 0xC0) | sequenceNumber);
}

// Changes the size without touching payload bytes: after growing, the added ones show what the
// buffer held before. Size 0 removes the payload section, so getPayloadDataSize throws afterwards,
// unlike after setValue with size 0.
void BdtpPacket::setPayloadDataSize(int size) {
    checkPayloadDataSize(size);
    if (size > 0) {
        packetBytes_[3] = static_cast<Ubyte>(size + 1);
        packetLength_ = size + 5;
        payloadDataPresent_ = true;
        return;
    }
    payloadDataPresent_ = false;
    packetBytes_[3] = commandCodePresent_ ? 1 : 0;
    packetLength_ = commandCodePresent_ ? 5 : 4;
}

void BdtpPacket::setPayloadData(const Ubyte* data, int offset, int count) {
    if (!payloadDataPresent_) {
        throw new RuntimeException("BdtpPacket::setPayloadData");
    }
    if (offset < 0 || count < 0) {
        throw new IllegalArgumentException("BdtpPacket::setPayloadData");
    }
    // Subtracting avoids the overflow that offset + count could cause. For sector data the length
    // byte is 136, so offset 4 leaves room for 136 - 1 - 4 = 131 bytes.
    if (count > packetBytes_[3] - 1 - offset) {
        throw new IndexOutOfBoundsException("BdtpPacket::setPayloadData");
    }
    if (count > 0) {
        std::memcpy(packetBytes_ + 5 + offset, data, static_cast<std::size_t>(count));
    }
}

// A payload longer than max is cut without an error; a packet with no payload section throws.
int BdtpPacket::getPayloadData(Ubyte* dest, int max) const {
    if (max < 0) {
        throw new IllegalArgumentException("BdtpPacket::getPayloadData");
    }
    const int n = std::min(getPayloadDataSize(), max);
    if (n > 0) {
        std::memcpy(dest, packetBytes_ + 5, static_cast<std::size_t>(n));
    }
    return n;
}

int BdtpPacket::getPayloadByteAt(int index) const {
    if (index < 0 || index >= getPayloadDataSize()) {
        throw new IndexOutOfBoundsException("BdtpPacket::getPayloadByteAt");
    }
    return packetBytes_[5 + index];
}

// Leaves the bytes themselves in the buffer; the flags and length alone make them unreachable
// through the getters.
void BdtpPacket::clear() {
    packetLength_ = 0;
    commandCodePresent_ = false;
    payloadDataPresent_ = false;
    valid_ = false;
}

void BdtpPacket::writeTo(OutputStream* out) const {
    if (!isValid()) {
        throw new RuntimeException("BdtpPacket::writeTo: packet invalid");
    }
    // Must stay a single write, because BdtpPacketOutputStream turns each array write into its own
    // frame.
    out->write(packetBytes_, packetLength_);
    out->flush();
}

// Reads the header first and the rest by its length byte, so it needs a plain byte stream;
// BdtpPacketInputStream delivers a whole packet per array read. A failure part way leaves the
// packet invalid, with the bytes read so far consumed.
void BdtpPacket::readFrom(InputStream* in) {
    clear();
    if (in->read(packetBytes_, 4) != 4) {
        throw new IoException("BdtpPacket::readFrom");
    }
    packetLength_ = 4;
    const int length = packetBytes_[3];
    if (length == 1) {
        const int c = in->read();
        if (c < 0) {
            throw new IoException("BdtpPacket::readFrom");
        }
        packetBytes_[4] = static_cast<Ubyte>(c);
        packetLength_ = 5;
        commandCodePresent_ = true;
    } else if (length >= 2) {
        // Length bytes 253 to 255 are refused here; 255 would need 259 bytes and overrun the
        // 256-byte buffer.
        checkPayloadDataSize(length - 1);
        // The command code and payload arrive together, starting at byte 4.
        if (in->read(packetBytes_ + 4, length) != length) {
            throw new IoException("BdtpPacket::readFrom");
        }
        packetLength_ += length;
        commandCodePresent_ = true;
        payloadDataPresent_ = true;
    }
    valid_ = true;
}

// The caller owns the copy; cloning an invalid packet gives an invalid one.
Object* BdtpPacket::clone() const {
    return new BdtpPacket(this);
}

String BdtpPacket::payloadText() const {
    return hexBytes(packetBytes_ + 5, getPayloadDataSize());
}

String BdtpPacket::toString() const {
    return getClassName() + " [" +
           (isValid() ? hexBytes(packetBytes_, packetLength_) : String("packet invalid")) + "]";
}
