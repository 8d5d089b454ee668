#pragma once

#include "devicelink/NamedCode.h"
#include "foundation/Streams.h"

// A 16-bit device-type code with its name. Its high byte is the device class
// (0x10 CIP, 0x20 KEL, 0x30 ERM, 0x40 DOV, 0x50 RCM, 0x60 LOG, 0x70 MSA,
// 0x80 RIP). The known types are shared objects that live until exit.
class DeviceTypeIdentifier : public NamedCode<DeviceTypeIdentifier> {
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

    void setValue(const DeviceTypeIdentifier* other);
    using NamedCode::getName;

    // High byte first, one single-byte write each.
    void writeTo(OutputStream& out) const;
    // Two single-byte reads; a code that is not known (the end of the data
    // included) throws and leaves this object as it was.
    void readFrom(InputStream& in);
};
