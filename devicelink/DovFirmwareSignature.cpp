/*
 * Reads a fixed-length record and accepts it only if its length, magic number, logo and device
 * type pass in that order. The bytes are stored before they are checked, so a rejected record
 * stays in the object.
 */
#include "devicelink/DovFirmwareSignature.h"

#include "foundation/Exceptions.h"

const String& DovFirmwareSignature::logo() {
    static const String word(KEL_DOV_LOGO);
    return word;
}

const String& DovFirmwareSignature::productPrefix() {
    static const String prefix(KEL_DOV_PREFIX);
    return prefix;
}

void DovFirmwareSignature::readFrom(InputStream& in) {
    if (in.read(record_, LENGTH) != LENGTH) {
        throw new IoException("DovFirmwareSignature::readFrom: out of data");
    }
    // The lowest byte comes first: 01 02 03 04 gives 0x04030201.
    const unsigned magic =
        static_cast<unsigned>(record_[0]) | static_cast<unsigned>(record_[1]) << 8 |
        static_cast<unsigned>(record_[2]) << 16 | static_cast<unsigned>(record_[3]) << 24;
    if (magic != static_cast<unsigned>(MAGIC)) {
        throw new IoException("DovFirmwareSignature::readFrom: invalid magic number");
    }
    const char* chars = reinterpret_cast<const char*>(record_);
    const String logoField(chars, LOGO_OFFSET, FIELD_LENGTH);
    // Surrounding blanks are trimmed before the exact comparison, while the device type below
    // needs only the right beginning.
    if (!logoField.trim().equals(&logo())) {
        throw new IoException("DovFirmwareSignature::readFrom: invalid logo");
    }
    const String deviceType(chars, DEVICE_TYPE_OFFSET, FIELD_LENGTH);
    if (!deviceType.startsWith(productPrefix())) {
        throw new IoException("DovFirmwareSignature::readFrom: invalid device type");
    }
}
