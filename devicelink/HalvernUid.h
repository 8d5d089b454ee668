#pragma once

#include "devicelink/DeviceTypeIdentifier.h"
#include "devicelink/ProductionSite.h"
#include "foundation/Streams.h"
#include "foundation/String.h"

// A unit's 8-byte identifier, kept as its wire bytes: product family (1),
// production site code, production year less 1988, six serial digits in BCD
// (most significant first), and the 16-bit device type, high byte first.
class HalvernUid : public Object {
public:
    static constexpr int LENGTH = 8;

    // All eight bytes 0.
    HalvernUid();
    HalvernUid(const HalvernUid& other);
    HalvernUid& operator=(const HalvernUid& other);
    void setValue(const HalvernUid& other);

    // Byte index (0 to 7); any other index throws IndexOutOfBoundsException.
    int byteAt(int index) const;
    int getLength() const { return LENGTH; }

    // Reads the eight bytes in one block read, then checks the product
    // family, the site code and the type code, throwing IoException for the
    // first that is wrong. The bytes read stay stored after a failed check.
    void readFrom(InputStream& in);
    // The eight bytes in one block write.
    void writeTo(OutputStream& out) const;

    int getProductFamily() const { return bytes_[0]; }
    void setProductFamily(int family);
    // The site of byte 1, or the invalid site.
    ProductionSite getProductionSite() const;
    void setProductionSite(const ProductionSite* site);
    int getProductionYear() const { return 1988 + bytes_[2]; }
    void setProductionYear(int year);
    // The BCD digits read as a decimal number; a digit above 9 throws NumberFormatException.
    int getSerialNumber() const;
    void setSerialNumber(int serial);
    // The type of bytes 6 and 7, or INVALID.
    DeviceTypeIdentifier getDeviceType() const;
    void setDeviceType(const DeviceTypeIdentifier* type);

    static bool isValidProductFamily(int family);
    // 1988 to 2243.
    static bool isValidProductionYear(int year);
    // 1 to 999999.
    static bool isValidSerialNumber(int serial);

    bool equals(const Object* o) const override;
    int hashCode() const override;
    String toString() const override;

private:
    int deviceTypeCode() const { return bytes_[6] << 8 | bytes_[7]; }
    // Bytes 3 to 5, the serial's BCD digits, as one number.
    int serialDigits() const { return bytes_[3] << 16 | bytes_[4] << 8 | bytes_[5]; }

    Ubyte bytes_[LENGTH];
};
