/*
 * Holds the fixed set of device types as named constants and finds them by code. The lookups share
 * one binary search over a table of pointers and differ in how they treat an unknown code: getType
 * throws, isValid answers false, and the name lookup and the constructor from a code fall back to
 * INVALID. On a stream a type is two bytes, high byte first. Reading goes through the throwing
 * lookup, so an unknown code in the data is refused.
 */
#include "devicelink/DeviceTypeIdentifier.h"

#include <algorithm>
#include <iterator>

#include "foundation/Exceptions.h"

// Defined in one translation unit and in this order: the named types first,
// then the lookup table that points at them, so both exist before main and
// the table goes first at exit.
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_SINGLE_PORT_PS2("CIP, single port, PS2",
                                                                     0x1010);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_SINGLE_PORT_SUN("CIP, single port, Sun",
                                                                     0x1011);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_SINGLE_PORT_USB("CIP, single port, USB",
                                                                     0x1012);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_SINGLE_PORT_SERIAL("CIP, single port, serial",
                                                                        0x1013);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_DUAL_PORT_PS2("CIP, dual port, PS2", 0x1014);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_DUAL_PORT_SUN("CIP, dual port, Sun", 0x1015);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_DUAL_PORT_USB("CIP, dual port, USB", 0x1016);
const DeviceTypeIdentifier DeviceTypeIdentifier::CIP_DUAL_PORT_SERIAL("CIP, dual port, serial",
                                                                      0x1017);
// DefaultUpdateModuleImpl accepts only this type and the next one for the unit's own identifier.
const DeviceTypeIdentifier DeviceTypeIdentifier::KEL_64X16("KEL 64x16", 0x2020);
const DeviceTypeIdentifier DeviceTypeIdentifier::KEL_32X8("KEL 32x8", 0x2021);
const DeviceTypeIdentifier DeviceTypeIdentifier::ERM_4_PORT("ERM, 4 port", 0x3040);
const DeviceTypeIdentifier DeviceTypeIdentifier::ERM_SINGLE_PORT("ERM, single port", 0x3041);
const DeviceTypeIdentifier DeviceTypeIdentifier::DOV_4_PORT("DOV, 4 port", 0x4040);
const DeviceTypeIdentifier DeviceTypeIdentifier::DOV_SINGLE_PORT("DOV, single port", 0x4041);
const DeviceTypeIdentifier DeviceTypeIdentifier::RCM("RCM", 0x5000);
const DeviceTypeIdentifier DeviceTypeIdentifier::LOG("LOG", 0x6000);
const DeviceTypeIdentifier DeviceTypeIdentifier::MSA("MSA", 0x7000);
const DeviceTypeIdentifier DeviceTypeIdentifier::RIP_SINGLE_PORT_PS2("RIP, single port, PS2",
                                                                     0x8010);
const DeviceTypeIdentifier DeviceTypeIdentifier::RIP_SINGLE_PORT_SUN("RIP, single port, Sun",
                                                                     0x8011);
const DeviceTypeIdentifier DeviceTypeIdentifier::RIP_SINGLE_PORT_USB("RIP, single port, USB",
                                                                     0x8012);
const DeviceTypeIdentifier DeviceTypeIdentifier::RIP_SINGLE_PORT_SERIAL("RIP, single port, serial",
                                                                        0x8013);
// Left out of the table below, so code 0 is not found: isValid(0) is false and getType(0) throws.
const DeviceTypeIdentifier DeviceTypeIdentifier::INVALID("invalid", 0);

namespace {

// Ascending by code.
const DeviceTypeIdentifier* const TYPES[] = {
    &DeviceTypeIdentifier::CIP_SINGLE_PORT_PS2,
    &DeviceTypeIdentifier::CIP_SINGLE_PORT_SUN,
    &DeviceTypeIdentifier::CIP_SINGLE_PORT_USB,
    &DeviceTypeIdentifier::CIP_SINGLE_PORT_SERIAL,
    &DeviceTypeIdentifier::CIP_DUAL_PORT_PS2,
    &DeviceTypeIdentifier::CIP_DUAL_PORT_SUN,
    &DeviceTypeIdentifier::CIP_DUAL_PORT_USB,
    &DeviceTypeIdentifier::CIP_DUAL_PORT_SERIAL,
    &DeviceTypeIdentifier::KEL_64X16,
    &DeviceTypeIdentifier::KEL_32X8,
    &DeviceTypeIdentifier::ERM_4_PORT,
    &DeviceTypeIdentifier::ERM_SINGLE_PORT,
    &DeviceTypeIdentifier::DOV_4_PORT,
    &DeviceTypeIdentifier::DOV_SINGLE_PORT,
    &DeviceTypeIdentifier::RCM,
    &DeviceTypeIdentifier::LOG,
    &DeviceTypeIdentifier::MSA,
    &DeviceTypeIdentifier::RIP_SINGLE_PORT_PS2,
    &DeviceTypeIdentifier::RIP_SINGLE_PORT_SUN,
    &DeviceTypeIdentifier::RIP_SINGLE_PORT_USB,
    &DeviceTypeIdentifier::RIP_SINGLE_PORT_SERIAL,
};

// Returns null for an unknown code. The search relies on the table's order, so a new type has to
// go in at the place its code gives it, or lookups may miss it or its neighbours.
const DeviceTypeIdentifier* find(int code) {
    const auto* end = std::end(TYPES);
    const auto* it = std::lower_bound(
        std::begin(TYPES), end, code,
        [](const DeviceTypeIdentifier* type, int c) { return type->getValue() < c; });
    // lower_bound gives the first code not below the one sought, so a miss still needs the
    // comparison: 0x2022 lands on 0x3040 and gives null. Past the highest code, as with 0x9000, it
    // gives end, which must be tested before it is dereferenced.
    return it == end || (*it)->getValue() != code ? nullptr : *it;
}

const DeviceTypeIdentifier& typeOrInvalid(int code) {
    const DeviceTypeIdentifier* type = find(code);
    return type == nullptr ? DeviceTypeIdentifier::INVALID : *type;
}

}  // namespace

const DeviceTypeIdentifier* DeviceTypeIdentifier::getType(int code) {
    const DeviceTypeIdentifier* type = find(code);
    if (type == nullptr) {
        throw new IoException("DeviceTypeIdentifier::getType");
    }
    return type;
}

bool DeviceTypeIdentifier::isValid(int code) {
    return find(code) != nullptr;
}

// An unknown code gives the text of INVALID, so a caller that must tell it apart asks isValid
// first.
String DeviceTypeIdentifier::getName(int code) {
    return typeOrInvalid(code).getName();
}

// Copies INVALID, so no static object elsewhere may rely on this before that constant has been
// built.
DeviceTypeIdentifier::DeviceTypeIdentifier() : DeviceTypeIdentifier(INVALID) {}

DeviceTypeIdentifier::DeviceTypeIdentifier(const String& name, int code) : NamedCode(name, code) {}

// Takes an int without throwing for an unknown code: 0x2020 gives a copy of KEL_64X16, 0x2022 a
// copy of INVALID.
DeviceTypeIdentifier::DeviceTypeIdentifier(int code) : DeviceTypeIdentifier(typeOrInvalid(code)) {}

void DeviceTypeIdentifier::setValue(const DeviceTypeIdentifier* other) {
    copyFrom(other, "DeviceTypeIdentifier::setValue");
}

void DeviceTypeIdentifier::writeTo(OutputStream& out) const {
    // High byte first, as readFrom expects: 0x4041 goes out as 0x40, then 0x41.
    out.write(getValue() >> 8);
    out.write(getValue() & 0xFF);
}

void DeviceTypeIdentifier::readFrom(InputStream& in) {
    // Two statements fix the order of the reads, which a single expression would leave open. Bytes
    // 0x20 and 0x21 give 0x2021; a code not in the table throws from getType, before setValue, and
    // leaves the object as it was.
    const unsigned high = static_cast<unsigned>(in.read());
    const unsigned low = static_cast<unsigned>(in.read());
    // The end of the data (-1) in either byte makes the code negative.
    setValue(getType(static_cast<int>(high << 8 | low)));
}
