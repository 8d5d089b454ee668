/*
 * Keeps an identifier as its eight wire bytes and decodes a field each time it is asked for, so
 * there is no second copy to keep in step. A setter that throws does so before it changes a byte,
 * whereas readFrom stores first and then checks the stored bytes. Those checks cover family, site
 * and type but not the serial digits, so getSerialNumber can still throw after a successful read.
 * Equality and hash both work on the raw bytes, and writeTo sends them as they stand.
 */
#include "devicelink/HalvernUid.h"

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/Integer.h"

HalvernUid::HalvernUid() : bytes_{} {}

HalvernUid::HalvernUid(const HalvernUid& other) : Object(other) {
    setValue(other);
}

HalvernUid& HalvernUid::operator=(const HalvernUid& other) {
    setValue(other);
    return *this;
}

void HalvernUid::setValue(const HalvernUid& other) {
    std::copy(other.bytes_, other.bytes_ + LENGTH, bytes_);
}

int HalvernUid::byteAt(int index) const {
    // The cast turns a negative index into a huge unsigned number, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    if (static_cast<unsigned>(index) >= LENGTH) {
        throw new IndexOutOfBoundsException("HalvernUid::byteAt");
    }
    return bytes_[index];
}

void HalvernUid::readFrom(InputStream& in) {
    if (in.read(bytes_, LENGTH) != LENGTH) {
        throw new IoException("HalvernUid::readFrom: out of data");
    }
    if (!isValidProductFamily(bytes_[0])) {
        throw new IoException("HalvernUid::readFrom: invalid product family");
    }
    if (!ProductionSite::isValid(bytes_[1])) {
        throw new IoException("HalvernUid::readFrom: invalid site code");
    }
    if (!DeviceTypeIdentifier::isValid(deviceTypeCode())) {
        throw new IoException("HalvernUid::readFrom: invalid type code");
    }
}

void HalvernUid::writeTo(OutputStream& out) const {
    out.write(bytes_, LENGTH);
}

void HalvernUid::setProductFamily(int family) {
    if (!isValidProductFamily(family)) {
        throw new IllegalArgumentException("HalvernUid::setProductFamily");
    }
    bytes_[0] = static_cast<Ubyte>(family);
}

ProductionSite HalvernUid::getProductionSite() const {
    return ProductionSite(bytes_[1]);
}

void HalvernUid::setProductionSite(const ProductionSite* site) {
    if (site == nullptr) {
        throw new NullPointerException("HalvernUid::setProductionSite");
    }
    bytes_[1] = static_cast<Ubyte>(site->getValue());
}

void HalvernUid::setProductionYear(int year) {
    if (!isValidProductionYear(year)) {
        throw new IllegalArgumentException("HalvernUid::setProductionYear");
    }
    bytes_[2] = static_cast<Ubyte>(year - 1988);
}

// Writing the three bytes in hexadecimal gives back the decimal digits: bytes 00 12 34 become
// "1234", which parses to 1234. A half-byte above 9 becomes a letter, which the decimal parse
// refuses.
int HalvernUid::getSerialNumber() const {
    return Integer::parseInt(Integer::toUnsignedString(serialDigits(), 4), 10);
}

void HalvernUid::setSerialNumber(int serial) {
    if (!isValidSerialNumber(serial)) {
        throw new IllegalArgumentException("HalvernUid::setSerialNumber");
    }
    // The decimal digits read as hexadecimal are the BCD bytes.
    const int digits = Integer::parseInt(String(serial), 16);
    // Serial 123456 parses to 0x123456 and is stored as 12 34 56; serial 42 parses to 0x42 and is
    // stored as 00 00 42. The range check above keeps the number within six digits, hence within
    // three bytes.
    bytes_[3] = static_cast<Ubyte>(digits >> 16);
    bytes_[4] = static_cast<Ubyte>(digits >> 8);
    bytes_[5] = static_cast<Ubyte>(digits);
}

DeviceTypeIdentifier HalvernUid::getDeviceType() const {
    return DeviceTypeIdentifier(deviceTypeCode());
}

void HalvernUid::setDeviceType(const DeviceTypeIdentifier* type) {
    if (type == nullptr) {
        throw new NullPointerException("HalvernUid::setDeviceType");
    }
    bytes_[6] = static_cast<Ubyte>(type->getValue() >> 8);
    bytes_[7] = static_cast<Ubyte>(type->getValue());
}

bool HalvernUid::isValidProductFamily(int family) {
    return family == 1;
}

bool HalvernUid::isValidProductionYear(int year) {
    // A year before 1988 wraps to a large unsigned number and fails the same test as one that is
    // too late. The limit 255 is what byte 2 can hold: 2243 - 1988 = 255.
    return static_cast<unsigned>(year) - 1988u <= 255u;
}

bool HalvernUid::isValidSerialNumber(int serial) {
    // Serial 0 wraps to 4294967295 and is refused, as are negative numbers; 999999 gives 999998,
    // the last accepted value.
    return static_cast<unsigned>(serial) - 1u <= 999998u;
}

bool HalvernUid::equals(const Object* o) const {
    const auto* other = dynamic_cast<const HalvernUid*>(o);
    // The cast gives null for a null pointer or an object of another class, so both compare
    // unequal.
    return other != nullptr && std::equal(bytes_, bytes_ + LENGTH, other->bytes_);
}

int HalvernUid::hashCode() const {
    // Unsigned arithmetic, because the product overflows within eight bytes and signed overflow
    // would be undefined.
    std::uint32_t h = 0;
    for (const Ubyte b : bytes_) {
        h = h * 37u + b;
    }
    return static_cast<int>(h);
}

String HalvernUid::toString() const {
    String text = getClassName() + " [[";
    for (int i = 0; i < LENGTH; ++i) {
        if (i > 0) {
            text += " ";
        }
        if (bytes_[i] < 16) {
            text += "0";
        }
        text += Integer::toString(bytes_[i], 16);
    }
    // The serial is printed from its raw digits, not through getSerialNumber, so that an
    // identifier with a digit above 9 can still be printed.
    return text + "], year=" + getProductionYear() +
           ", production site=" + ProductionSite::getName(bytes_[1]) +
           ", serial #=" + Integer::toUnsignedString(serialDigits(), 4) +
           ", type=" + DeviceTypeIdentifier::getName(deviceTypeCode()) + "]";
}
