/*
 * Checks how device type codes, production site codes and the eight-byte identifier built from
 * them are looked up, compared, printed, written to a stream and read back. Tables of known codes
 * drive the lookups, and codes just outside them drive the refusals. ScriptedInput feeds bytes
 * until they run out, while RecordingOutput keeps the bytes and the kind of each write call.
 * Expected failures are compared as text through thrown, so a changed exception class or message
 * fails a test. Several tests reuse one object across steps, so the order of their statements
 * matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/DeviceTypeIdentifier.h"
#include "devicelink/HalvernUid.h"
#include "devicelink/ProductionSite.h"
#include "devicelink/test/StreamFixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

struct TypeRow {
    // An address and not a copy, so the table can be initialised even if the static object it
    // points to has not been constructed yet.
    const DeviceTypeIdentifier* constant;
    int code;
    const char* name;
};

// Codes run without gaps inside a group, so the first number after a group, such as 0x1018 or
// 0x2022, serves as an unknown code in the next test. A new type placed there needs that list
// changed too.
const TypeRow TYPES[] = {
    {&DeviceTypeIdentifier::CIP_SINGLE_PORT_PS2, 0x1010, "CIP, single port, PS2"},
    {&DeviceTypeIdentifier::CIP_SINGLE_PORT_SUN, 0x1011, "CIP, single port, Sun"},
    {&DeviceTypeIdentifier::CIP_SINGLE_PORT_USB, 0x1012, "CIP, single port, USB"},
    {&DeviceTypeIdentifier::CIP_SINGLE_PORT_SERIAL, 0x1013, "CIP, single port, serial"},
    {&DeviceTypeIdentifier::CIP_DUAL_PORT_PS2, 0x1014, "CIP, dual port, PS2"},
    {&DeviceTypeIdentifier::CIP_DUAL_PORT_SUN, 0x1015, "CIP, dual port, Sun"},
    {&DeviceTypeIdentifier::CIP_DUAL_PORT_USB, 0x1016, "CIP, dual port, USB"},
    {&DeviceTypeIdentifier::CIP_DUAL_PORT_SERIAL, 0x1017, "CIP, dual port, serial"},
    {&DeviceTypeIdentifier::KEL_64X16, 0x2020, "KEL 64x16"},
    {&DeviceTypeIdentifier::KEL_32X8, 0x2021, "KEL 32x8"},
    {&DeviceTypeIdentifier::ERM_4_PORT, 0x3040, "ERM, 4 port"},
    {&DeviceTypeIdentifier::ERM_SINGLE_PORT, 0x3041, "ERM, single port"},
    {&DeviceTypeIdentifier::DOV_4_PORT, 0x4040, "DOV, 4 port"},
    {&DeviceTypeIdentifier::DOV_SINGLE_PORT, 0x4041, "DOV, single port"},
    {&DeviceTypeIdentifier::RCM, 0x5000, "RCM"},
    {&DeviceTypeIdentifier::LOG, 0x6000, "LOG"},
    {&DeviceTypeIdentifier::MSA, 0x7000, "MSA"},
    {&DeviceTypeIdentifier::RIP_SINGLE_PORT_PS2, 0x8010, "RIP, single port, PS2"},
    {&DeviceTypeIdentifier::RIP_SINGLE_PORT_SUN, 0x8011, "RIP, single port, Sun"},
    {&DeviceTypeIdentifier::RIP_SINGLE_PORT_USB, 0x8012, "RIP, single port, USB"},
    {&DeviceTypeIdentifier::RIP_SINGLE_PORT_SERIAL, 0x8013, "RIP, single port, serial"},
};

// The codes form three groups with gaps between them: 12 is missing inside the first, and 16 to 25
// and 32 to 41 separate the groups. The refusal test picks its values from the edges of these
// gaps.
const int SITE_CODES[] = {10, 11, 13, 14, 15, 26, 27, 28, 29, 30, 31, 42, 43, 44, 45, 46};

TEST(DeviceTypeIdentifierTest, EveryTypeIsFoundByItsCode) {
    for (const TypeRow& row : TYPES) {
        const DeviceTypeIdentifier* type = DeviceTypeIdentifier::getType(row.code);
        EXPECT_EQ(row.code, type->getValue()) << row.name;
        // One side is a std::string, so the characters are compared and not the addresses.
        EXPECT_EQ(row.name, text(type->getName()));
        EXPECT_EQ(row.name, text(DeviceTypeIdentifier::getName(row.code)));
        EXPECT_TRUE(DeviceTypeIdentifier::isValid(row.code));
        EXPECT_EQ(row.code, row.constant->getValue());
        EXPECT_EQ(row.name, text(row.constant->getName()));
        // Compares addresses: a lookup that built a new object per call would pass the value
        // checks above but fail here.
        EXPECT_EQ(type, DeviceTypeIdentifier::getType(row.code)) << "one shared entry";
        EXPECT_EQ(row.code, DeviceTypeIdentifier(row.code).getValue());
        EXPECT_EQ(std::string("DeviceTypeIdentifier [") + row.name + "]", text(type->toString()));
    }
    EXPECT_EQ(0, DeviceTypeIdentifier::INVALID.getValue());
    EXPECT_EQ("invalid", text(DeviceTypeIdentifier::INVALID.getName()));
}

TEST(DeviceTypeIdentifierTest, UnknownCodesReadAsInvalidOrThrow) {
    // The last value is 0x12020, whose low 16 bits are the valid code 0x2020, so a lookup that cut
    // the code down to two bytes would wrongly accept it. Zero is the value of INVALID itself and
    // is still refused by getType.
    for (int code : {0x1018, 0x2022, 0x0FFF, 0, -1, 0x10000 + 0x2020}) {
        EXPECT_EQ("IoException {message: DeviceTypeIdentifier::getType}",
                  thrown([&] { DeviceTypeIdentifier::getType(code); }))
            << code;
        EXPECT_FALSE(DeviceTypeIdentifier::isValid(code));
        EXPECT_EQ("invalid", text(DeviceTypeIdentifier::getName(code)));
        // Construction from an unknown code does not throw, unlike getType. The code is dropped
        // and the object reads as 0, so the original number cannot be recovered from it.
        const DeviceTypeIdentifier copy(code);
        EXPECT_EQ(0, copy.getValue());
        EXPECT_EQ("invalid", text(copy.getName()));
    }
    EXPECT_EQ(0, DeviceTypeIdentifier().getValue());
}

TEST(DeviceTypeIdentifierTest, CodesAreCompared) {
    // Shares its code with KEL_64X16 but not its name, which shows that equals and hashCode go by
    // the code. Equality is tried from both sides because it has to be symmetric.
    const DeviceTypeIdentifier renamed("another name", 0x2020);
    EXPECT_TRUE(renamed.equals(&DeviceTypeIdentifier::KEL_64X16));
    EXPECT_TRUE(DeviceTypeIdentifier::KEL_64X16.equals(&renamed));
    EXPECT_EQ(0x2020, renamed.hashCode());
    EXPECT_EQ(0x2020, DeviceTypeIdentifier::KEL_64X16.hashCode());
    EXPECT_FALSE(renamed.equals(&DeviceTypeIdentifier::KEL_32X8));
    EXPECT_FALSE(renamed.equals(nullptr));
    // Built with the same number as renamed, so the differing class is what has to make equals
    // return false.
    const ProductionSite site("a site", 0x2020);
    EXPECT_FALSE(renamed.equals(&site));

    // The clone belongs to the caller, hence the unique_ptr. Printing it through the Object base
    // shows that the class and the name both survived the copy.
    const std::unique_ptr<Object> clone(DeviceTypeIdentifier::MSA.clone());
    EXPECT_EQ("DeviceTypeIdentifier [MSA]", text(clone->toString()));
    DeviceTypeIdentifier value;
    value.setValue(&DeviceTypeIdentifier::RCM);
    EXPECT_EQ("RCM", text(value.getName()));
    EXPECT_EQ("NullPointerException {message: DeviceTypeIdentifier::setValue}",
              thrown([&] { value.setValue(nullptr); }));
}

TEST(DeviceTypeIdentifierTest, TwoBytesHighFirst) {
    RecordingOutput out;
    DeviceTypeIdentifier::KEL_64X16.writeTo(out);
    DeviceTypeIdentifier::RIP_SINGLE_PORT_SERIAL.writeTo(out);
    // Two identifiers of two bytes each give four separate one-byte writes. 0x8013 goes out as
    // 0x80 and then 0x13.
    ASSERT_EQ(4u, out.writes.size());
    EXPECT_TRUE(out.writes[0].single && out.writes[1].single);
    EXPECT_EQ((Bytes{0x20, 0x20, 0x80, 0x13}), out.all());

    // This object is kept for the refused reads below, which rely on the value 0x2021 it gets here
    // from the bytes 0x20 and 0x21.
    DeviceTypeIdentifier type;
    ScriptedInput kel({0x20, 0x21});
    type.readFrom(kel);
    EXPECT_EQ("KEL 32x8", text(type.getName()));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Running out of data has no message of its own here: a missing byte ends in the same getType
    // exception as a complete but unknown code such as 0x1018.
    const Case refused[] = {
        {"one byte only", {0x20}}, {"nothing", {}}, {"unknown code", {0x10, 0x18}}};
    for (const Case& c : refused) {
        ScriptedInput in(c.bytes);
        EXPECT_EQ("IoException {message: DeviceTypeIdentifier::getType}",
                  thrown([&] { type.readFrom(in); }))
            << c.what;
        // The new code is looked up before it replaces the old one, so a failed read leaves the
        // previous type in place.
        EXPECT_EQ(0x2021, type.getValue()) << c.what << ": unchanged";
    }
}

TEST(ProductionSiteTest, SixteenSitesAndTheInvalidOne) {
    for (int code : SITE_CODES) {
        const ProductionSite* site = ProductionSite::getSite(code);
        EXPECT_EQ(code, site->getValue());
        EXPECT_TRUE(ProductionSite::isValid(code));
        EXPECT_EQ(site, ProductionSite::getSite(code)) << "one shared entry";
        EXPECT_EQ(text(site->getName()), text(ProductionSite::getName(code)));
        // The comparison of the two names above would also hold if both lookups answered
        // "invalid", so that answer is ruled out separately.
        EXPECT_NE("invalid", text(site->getName()));
        EXPECT_EQ("ProductionSite [" + text(site->getName()) + "]", text(site->toString()));
        EXPECT_EQ(code, ProductionSite(code).getValue());
        EXPECT_EQ(code, site->hashCode());
    }
    // These are the neighbours of the valid groups, plus 0 as the value of the invalid site, 255
    // as the largest byte and -1 as the value a stream gives at its end.
    for (int code : {0, 12, 16, 25, 47, 255, -1}) {
        EXPECT_EQ("IoException {message: ProductionSite::getSite}",
                  thrown([&] { ProductionSite::getSite(code); }))
            << code;
        EXPECT_FALSE(ProductionSite::isValid(code));
        EXPECT_EQ("invalid", text(ProductionSite::getName(code)));
        EXPECT_EQ(0, ProductionSite(code).getValue());
        EXPECT_EQ("ProductionSite [invalid]", text(ProductionSite(code).toString()));
    }
    EXPECT_EQ(0, ProductionSite().getValue());
}

TEST(ProductionSiteTest, ValueOperations) {
    const ProductionSite renamed("elsewhere", 26);
    EXPECT_TRUE(renamed.equals(ProductionSite::getSite(26)));
    EXPECT_FALSE(renamed.equals(ProductionSite::getSite(27)));
    EXPECT_FALSE(renamed.equals(nullptr));
    const DeviceTypeIdentifier type("a type", 26);
    EXPECT_FALSE(renamed.equals(&type));
    // The clone keeps the name given to the constructor. Had it been looked up again from code 26,
    // the listed name of that site would appear instead.
    const std::unique_ptr<Object> clone(renamed.clone());
    EXPECT_EQ("ProductionSite [elsewhere]", text(clone->toString()));

    ProductionSite site;
    EXPECT_EQ("NullPointerException {message: ProductionSite::setValue}",
              thrown([&] { site.setValue(nullptr); }));
    RecordingOutput out;
    // A site takes one byte on the stream, where a device type takes two.
    ProductionSite::getSite(46)->writeTo(out);
    ASSERT_EQ(1u, out.writes.size());
    EXPECT_TRUE(out.writes[0].single);
    EXPECT_EQ(Bytes{46}, out.all());

    // One stream serves three reads in turn: 44 is accepted, 12 is consumed and refused as
    // unknown, and the third read meets the end. Both failures give the same message and leave the
    // site at 44.
    ScriptedInput in({44, 12});
    site.readFrom(in);
    EXPECT_EQ(44, site.getValue());
    EXPECT_EQ("IoException {message: ProductionSite::getSite}", thrown([&] { site.readFrom(in); }));
    EXPECT_EQ("IoException {message: ProductionSite::getSite}", thrown([&] { site.readFrom(in); }))
        << "the end of the data";
    EXPECT_EQ(44, site.getValue());
}

// Builds an identifier by way of readFrom, so the bytes must be eight with a known family, site
// and type; otherwise the exception leaves the calling test. The year and serial bytes may hold
// anything.
HalvernUid uidOf(const Bytes& bytes) {
    ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    HalvernUid uid;
    uid.readFrom(in);
    return uid;
}

TEST(HalvernUidTest, BytesAndTheirFields) {
    // Byte 0 is the family and byte 1 the site, 0x1A = 26. Byte 2 counts years from 1988, so 0x24
    // = 36 gives 2024. Bytes 3 to 5 hold two decimal digits each, so 12 34 56 in hex reads as
    // 123456 and not as a binary number. Bytes 6 and 7 are the type, high byte first.
    const HalvernUid uid = uidOf({0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x20, 0x21});
    EXPECT_EQ(1, uid.getProductFamily());
    EXPECT_EQ(26, uid.getProductionSite().getValue());
    EXPECT_EQ(2024, uid.getProductionYear());
    EXPECT_EQ(123456, uid.getSerialNumber());
    EXPECT_EQ(0x2021, uid.getDeviceType().getValue());
    EXPECT_EQ(0x21, uid.byteAt(7));
    EXPECT_EQ(8, uid.getLength());
    for (int index : {-1, 8, 1000}) {
        EXPECT_EQ("IndexOutOfBoundsException {message: HalvernUid::byteAt}",
                  thrown([&] { uid.byteAt(index); }));
    }
    // The site's name is fetched and not spelled out, so renaming a site does not break this
    // check.
    EXPECT_EQ("HalvernUid [[01 1a 24 12 34 56 20 21], year=2024, production site=" +
                  text(ProductionSite::getName(26)) + ", serial #=123456, type=KEL 32x8]",
              text(uid.toString()));
    // An identifier that was never filled is all zero bytes and can still be printed: year byte 0
    // reads as 1988, and the unknown site and type print as invalid without throwing.
    EXPECT_EQ(
        "HalvernUid [[00 00 00 00 00 00 00 00], year=1988, production site=invalid, serial #=0, "
        "type=invalid]",
        text(HalvernUid().toString()));

    RecordingOutput out;
    uid.writeTo(out);
    // The eight bytes go out in a single array write, unlike the byte-by-byte writes of a site or
    // a type.
    ASSERT_EQ(1u, out.writes.size()) << "one block write";
    EXPECT_EQ((Bytes{0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x20, 0x21}), out.all());

    HalvernUid odd;
    odd.setSerialNumber(7);
    EXPECT_EQ(
        "HalvernUid [[00 00 00 00 00 07 00 00], year=1988, production site=invalid, serial #=7, "
        "type=invalid]",
        text(odd.toString()));
    // The serial bytes 00 0A BC contain letters as hex digits. Reading accepts them, and the fault
    // shows up later, when getSerialNumber parses the digits as a decimal number.
    const HalvernUid hexDigits = uidOf({0x01, 0x0A, 0x00, 0x00, 0x0A, 0xBC, 0x10, 0x10});
    EXPECT_EQ("NumberFormatException {message: Integer::parseInt: not a digit}",
              thrown([&] { hexDigits.getSerialNumber(); }));
}

TEST(HalvernUidTest, SettersCheckTheirRanges) {
    HalvernUid uid;
    uid.setProductFamily(1);
    uid.setProductionSite(ProductionSite::getSite(45));
    // The year is stored as its distance from 1988 in one byte, which limits it to 1988 + 0 up to
    // 1988 + 255 = 2243.
    uid.setProductionYear(1988);
    EXPECT_EQ(0, uid.byteAt(2));
    uid.setProductionYear(2243);
    EXPECT_EQ(255, uid.byteAt(2));
    uid.setSerialNumber(123456);
    EXPECT_EQ(0x12, uid.byteAt(3));
    EXPECT_EQ(0x34, uid.byteAt(4));
    EXPECT_EQ(0x56, uid.byteAt(5));
    uid.setSerialNumber(999999);
    EXPECT_EQ(999999, uid.getSerialNumber());
    // Follows 999999 on purpose: the leading bytes held 0x99 and must be overwritten with zeros,
    // or the serial would read as 999907.
    uid.setSerialNumber(7);
    EXPECT_EQ(0, uid.byteAt(3));
    EXPECT_EQ(0, uid.byteAt(4));
    EXPECT_EQ(7, uid.byteAt(5));
    uid.setDeviceType(&DeviceTypeIdentifier::DOV_SINGLE_PORT);
    EXPECT_EQ(0x40, uid.byteAt(6));
    EXPECT_EQ(0x41, uid.byteAt(7));
    // A snapshot taken after the last accepted change, against which the refused calls below are
    // measured.
    const HalvernUid before = uid;

    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    // Each range is tried just outside its limits. The smallest int is written as -2147483647 - 1
    // because 2147483648 does not fit an int; it catches a check that subtracts 1988 before
    // comparing and overflows.
    const Case refused[] = {
        {"IllegalArgumentException {message: HalvernUid::setProductFamily}",
         [&] { uid.setProductFamily(2); }},
        {"IllegalArgumentException {message: HalvernUid::setProductFamily}",
         [&] { uid.setProductFamily(0); }},
        {"IllegalArgumentException {message: HalvernUid::setProductionYear}",
         [&] { uid.setProductionYear(1987); }},
        {"IllegalArgumentException {message: HalvernUid::setProductionYear}",
         [&] { uid.setProductionYear(2244); }},
        {"IllegalArgumentException {message: HalvernUid::setProductionYear}",
         [&] { uid.setProductionYear(-2147483647 - 1); }},
        {"IllegalArgumentException {message: HalvernUid::setSerialNumber}",
         [&] { uid.setSerialNumber(0); }},
        {"IllegalArgumentException {message: HalvernUid::setSerialNumber}",
         [&] { uid.setSerialNumber(1000000); }},
        {"IllegalArgumentException {message: HalvernUid::setSerialNumber}",
         [&] { uid.setSerialNumber(-5); }},
        {"IllegalArgumentException {message: HalvernUid::setSerialNumber}",
         [&] { uid.setSerialNumber(-2147483647 - 1); }},
        {"NullPointerException {message: HalvernUid::setProductionSite}",
         [&] { uid.setProductionSite(nullptr); }},
        {"NullPointerException {message: HalvernUid::setDeviceType}",
         [&] { uid.setDeviceType(nullptr); }},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(c.expected, thrown(c.call));
        // Setters check their argument before they touch any byte, so a refused call leaves no
        // partial change behind.
        EXPECT_TRUE(uid.equals(&before)) << c.expected << ": unchanged";
    }
    // Zero is refused as a serial number even though an unfilled identifier reads as serial 0.
    EXPECT_FALSE(HalvernUid::isValidSerialNumber(0));
    EXPECT_TRUE(HalvernUid::isValidSerialNumber(1));
    EXPECT_TRUE(HalvernUid::isValidProductionYear(2000));
}

TEST(HalvernUidTest, ReadingChecksFamilySiteAndTypeInOrder) {
    struct Case {
        Bytes bytes;
        const char* message;
    };
    // Rows with more than one fault fix the order of the checks. Family 2 with site 12 reports the
    // family, and site 12 with type 0x0000 reports the site. In the last row the year and serial
    // bytes are 0xFF, yet the type is what gets reported.
    const Case cases[] = {
        {{0x01, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x10}, "HalvernUid::readFrom: out of data"},
        {{}, "HalvernUid::readFrom: out of data"},
        {{0x02, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
         "HalvernUid::readFrom: invalid product family"},
        {{0x01, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
         "HalvernUid::readFrom: invalid site code"},
        {{0x01, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x20, 0x22},
         "HalvernUid::readFrom: invalid type code"},
        {{0x01, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0x20, 0x22},
         "HalvernUid::readFrom: invalid type code"},
    };
    for (const Case& c : cases) {
        HalvernUid uid;
        ScriptedInput in(c.bytes);
        EXPECT_EQ(std::string("IoException {message: ") + c.message + "}",
                  thrown([&] { uid.readFrom(in); }));
        // A complete but refused identifier stays in the object, because the bytes are stored
        // before they are checked. After an exception the caller must not use it as a valid one.
        // Short input is left out, as it has no byte 7 to compare.
        if (c.bytes.size() == 8) {
            EXPECT_EQ(c.bytes[0], uid.byteAt(0)) << c.message << ": the bytes read stay";
            EXPECT_EQ(c.bytes[7], uid.byteAt(7)) << c.message;
        }
    }
    // Site 0x2E = 46 and type 0x8013 are known, so the read succeeds although the serial bytes FF
    // FF FF are not decimal digits.
    const HalvernUid unchecked = uidOf({0x01, 0x2E, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x13});
    EXPECT_EQ(2243, unchecked.getProductionYear()) << "year and serial digits are not checked";
}

TEST(HalvernUidTest, EqualityAndHash) {
    const Bytes bytes = {0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x20, 0x21};
    const HalvernUid a = uidOf(bytes);
    HalvernUid b;
    b.setValue(a);
    EXPECT_TRUE(a.equals(&b));
    Bytes other = bytes;
    // Turns the type into 0x2020, which is also known, so uidOf still accepts the bytes and the
    // comparison rests on one differing byte.
    other[7] = 0x20;
    const HalvernUid differing = uidOf(other);
    EXPECT_FALSE(a.equals(&differing)) << "differs in byte 7";
    EXPECT_FALSE(a.equals(nullptr));
    EXPECT_FALSE(a.equals(ProductionSite::getSite(26)));

    // Recomputes the hash step by step: 1, then 1 * 37 + 26 = 63, then 63 * 37 + 36 = 2367, and so
    // on. Unsigned arithmetic makes the later overflow wrap around in a defined way.
    std::uint32_t h = 0;
    for (std::uint8_t byte : bytes) {
        h = h * 37u + byte;
    }
    EXPECT_EQ(static_cast<int>(h), a.hashCode()) << "in unsigned 32-bit arithmetic";
    EXPECT_EQ(a.hashCode(), b.hashCode());
}

}  // namespace
