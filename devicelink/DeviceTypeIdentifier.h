#pragma once

#include "foundation/Streams.h"
#include "foundation/String.h"

// A 16-bit device-type code with its name. Its high byte is the device class
// (0x10 CIP, 0x20 KEL, 0x30 ERM, 0x40 DOV, 0x50 RCM, 0x60 LOG, 0x70 MSA,
// 0x80 RIP). The known types are shared objects that live until exit.
class DeviceTypeIdentifier : public Object {
public:
    static const DeviceTypeIdentifier CIP_SINGLE_PORT_PS2;
    static const DeviceTypeIdentifier CIP_SINGLE_PORT_SUN;
    static const DeviceTypeIdentifier CIP_SINGLE_PORT_USB;
    static const DeviceTypeIdentifier CIP_SINGLE_PORT_SERIAL;
    static const DeviceTypeIdentifier CIP_DUAL_PORT_PS2;
    static const DeviceTypeIdentifier CIP_DUAL_PORT_SUN;
    static const DeviceTypeIdentifier CIP_DUAL_PORT_USB;
    static const DeviceTypeIdentifier CIP_DUAL_PORT_SERIAL;
    static const DeviceTypeIdentifier KEL_64X16;
    static const DeviceTypeIdentifier KEL_32X8;
    static const DeviceTypeIdentifier ERM_4_PORT;
    static const DeviceTypeIdentifier ERM_SINGLE_PORT;
    static const DeviceTypeIdentifier DOV_4_PORT;
    static const DeviceTypeIdentifier DOV_SINGLE_PORT;
    static const DeviceTypeIdentifier RCM;
    static const DeviceTypeIdentifier LOG;
    static const DeviceTypeIdentifier MSA;
    static const DeviceTypeIdentifier RIP_SINGLE_PORT_PS2;
    static const DeviceTypeIdentifier RIP_SINGLE_PORT_SUN;
    static const DeviceTypeIdentifier RIP_SINGLE_PORT_USB;
    static const DeviceTypeIdentifier RIP_SINGLE_PORT_SERIAL;
    // Code 0, "invalid": what a code outside the table reads as.
    static const DeviceTypeIdentifier INVALID;

    // The shared entry of a known code; any other code throws IoException.
    static const DeviceTypeIdentifier* getType(int code);
    static bool isValid(int code);
    // The name of a known code, else "invalid".
    static String getName(int code);

    // A copy of INVALID.
    DeviceTypeIdentifier();
    // Name and code as given, unchecked.
    DeviceTypeIdentifier(const String& name, int code);
    // A copy of the code's type, or of INVALID.
    explicit DeviceTypeIdentifier(int code);
    DeviceTypeIdentifier(const DeviceTypeIdentifier& other);
    DeviceTypeIdentifier& operator=(const DeviceTypeIdentifier& other);

    void setValue(const DeviceTypeIdentifier* other);
    int getValue() const { return code_; }
    String getName() const { return name_; }

    // High byte first, one single-byte write each.
    void writeTo(OutputStream& out) const;
    // Two single-byte reads; a code that is not known (the end of the data
    // included) throws and leaves this object as it was.
    void readFrom(InputStream& in);

    Object* clone() const override;
    // Same code, whatever the names.
    bool equals(const Object* o) const override;
    int hashCode() const override { return code_; }
    String toString() const override;

private:
    String name_;
    int code_;
};
