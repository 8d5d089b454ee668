/*
 * Checks the packet class, its acknowledge subclass and the checksum exception, mostly by
 * comparing wire bytes and exception texts. A packet is a header byte of type plus sequence
 * number, two address bytes, a length byte, and then as many bytes as that length says: a command
 * code and its payload. Values set by a caller are checked before they are stored. Reading from a
 * stream instead follows the length byte and lets unlisted command codes through, so an
 * acknowledge is asked afterwards whether it is valid.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "devicelink/BdtpAcknowledge.h"
#include "devicelink/BdtpException.h"
#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/HalvernUid.h"
#include "devicelink/test/StreamFixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// Shows a packet's stored state as it would be sent. An invalid packet makes writeTo throw, so
// this suits valid ones.
Bytes bytesOf(const BdtpPacket& packet) {
    RecordingOutput out;
    packet.writeTo(&out);
    return out.all();
}

// The message names the check that refused, so a test can tell which rule was applied and, with
// several broken, which came first.
std::string iae(const char* check) {
    return std::string("IllegalArgumentException {message: BdtpPacket::") + check + "}";
}

TEST(BdtpPacketTest, BuiltFromFields) {
    // Without a command code the length byte is 0, and asking for the code or the payload size
    // throws instead of giving 0. The header byte is 0x40 + 5 = 0x45, which the getters split
    // again into the top two bits and the low six.
    const BdtpPacket header(0x40, 5, 0x60, 0x60);
    EXPECT_EQ((Bytes{0x45, 0x60, 0x60, 0x00}), bytesOf(header));
    EXPECT_FALSE(header.hasCommandCode());
    EXPECT_EQ("RuntimeException {message: BdtpPacket::getCommandCode}",
              thrown([&] { header.getCommandCode(); }));
    EXPECT_EQ("RuntimeException {message: BdtpPacket::getPayloadDataSize}",
              thrown([&] { header.getPayloadDataSize(); }));
    EXPECT_EQ(0x40, header.getType());
    EXPECT_EQ(5, header.getSequenceNumber());

    const BdtpPacket poll(0x40, 0, 0x60, 0x60, 0x70);
    EXPECT_EQ((Bytes{0x40, 0x60, 0x60, 0x01, 0x70}), bytesOf(poll));
    EXPECT_EQ("BdtpPacket [40 60 60 1 70]", text(poll.toString()));
    EXPECT_EQ(0x70, poll.getCommandCode());

    // A null payload of size 0 is accepted and still counts as having payload data. Sequence
    // number 63 fills the low six bits, so type 0x00 gives 0x3F, and length 1 covers the command
    // code alone.
    const BdtpPacket empty(0x00, 63, 1, 255, 0x06, nullptr, 0);
    EXPECT_EQ((Bytes{0x3F, 0x01, 0xFF, 0x01, 0x06}), bytesOf(empty));
    EXPECT_TRUE(empty.hasPayloadData());
    EXPECT_EQ(0, empty.getPayloadDataSize());

    // 251 is the largest payload: the length byte becomes 251 + 1 = 252 = 0xFC and the packet 5 +
    // 251 = 256 bytes. The counting pattern would show up shifted or repeated bytes.
    Bytes payload(251);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    const BdtpPacket longest(0xC0, 1, 0x60, 0x60, 9, payload.data(), 251);
    const Bytes wire = bytesOf(longest);
    ASSERT_EQ(256u, wire.size());
    EXPECT_EQ(0xFC, wire[3]);
    EXPECT_EQ(Bytes(wire.begin() + 5, wire.end()), payload);
    EXPECT_EQ(0x60, longest.getFirstAddress());
    EXPECT_EQ(0x60, longest.getSecondAddress());
}

TEST(BdtpPacketTest, ChecksRefuseBeforeAnythingIsStored) {
    const Ubyte data[252] = {};
    struct Case {
        std::string expected;
        std::function<void(BdtpPacket&)> call;
    };
    // The values sit just outside the accepted ranges: 0 to 63 for the sequence number, 0 to 255
    // for an address, 0 to 251 for the payload size. A command code is judged together with the
    // type. The entry with 0x41, 64, 256 and -1 breaks several rules at once and pins the type
    // check as the first.
    const Case cases[] = {
        {iae("checkType"), [](BdtpPacket& p) { p.setValue(0x41, 0, 0x60, 0x60); }},
        {iae("checkType"), [](BdtpPacket& p) { p.setValue(0xFF, 0, 0x60, 0x60); }},
        {iae("checkSequenceNumber"), [](BdtpPacket& p) { p.setValue(0x40, 64, 0x60, 0x60); }},
        {iae("checkSequenceNumber"), [](BdtpPacket& p) { p.setValue(0x40, -1, 0x60, 0x60); }},
        {iae("checkAddress"), [](BdtpPacket& p) { p.setValue(0x40, 0, 256, 0x60); }},
        {iae("checkAddress"), [](BdtpPacket& p) { p.setValue(0x40, 0, 0x60, -1); }},
        {iae("checkCommandCode"), [](BdtpPacket& p) { p.setValue(0x40, 0, 0x60, 0x60, 0x71); }},
        {iae("checkCommandCode"), [](BdtpPacket& p) { p.setValue(0x80, 3, 0x60, 0x60, 3); }},
        {iae("checkCommandCode"), [](BdtpPacket& p) { p.setValue(0x00, 3, 0x60, 0x60, 0x03); }},
        {iae("checkCommandCode"), [](BdtpPacket& p) { p.setValue(0xC0, 3, 0x60, 0x60, 2); }},
        {iae("checkPayloadDataSize"),
         [&](BdtpPacket& p) { p.setValue(0x00, 3, 0x60, 0x60, 0x06, data, 252); }},
        {iae("checkPayloadDataSize"),
         [&](BdtpPacket& p) { p.setValue(0x00, 3, 0x60, 0x60, 0x06, data, -1); }},
        {iae("checkType"), [](BdtpPacket& p) { p.setValue(0x41, 64, 256, -1, 0); }},
        {"NullPointerException {message: BdtpPacket::setValue}",
         [](BdtpPacket& p) { p.setValue(nullptr); }},
    };
    for (const Case& c : cases) {
        // A fresh packet per case keeps the cases independent. Its unchanged bytes prove that a
        // late check, such as the one on payload size, runs before the earlier fields are stored.
        BdtpPacket packet(0x40, 7, 0x60, 0x60, 0x70);
        EXPECT_EQ(c.expected, thrown([&] { c.call(packet); }));
        EXPECT_EQ((Bytes{0x47, 0x60, 0x60, 0x01, 0x70}), bytesOf(packet))
            << c.expected << ": unchanged";
    }
    EXPECT_EQ(iae("checkCommandCode"), thrown([] { BdtpPacket(0x00, 0, 0, 0, 0x03); }));
    // One object may change type from call to call, because the code is checked against the type
    // passed with it: 20 goes with 0x80, 0xC6 with 0x00 and 9 with 0xC0.
    BdtpPacket ok;
    ok.setValue(0x80, 3, 0x60, 0x60, 20);
    ok.setValue(0x00, 3, 0x60, 0x60, 0xC6);
    ok.setValue(0xC0, 3, 0x60, 0x60, 9);
    EXPECT_TRUE(ok.isValid());
}

TEST(BdtpPacketTest, CommandCodeTables) {
    EXPECT_EQ(103u, std::size(BdtpPacket::DATA_COMMAND_CODES));
    for (int type : {0x00, 0x40, 0x80, 0xC0, 0x41}) {
        int accepted = 0;
        // The range reaches one value past the byte range on both sides, so wrongly accepting -1
        // or 256 would upset the count. 0x41 is not a type and therefore accepts no code.
        for (int code = -1; code <= 256; ++code) {
            accepted += BdtpPacket::isValidCommandCode(code, type) ? 1 : 0;
        }
        const int expected = type == 0x00   ? 103
                             : type == 0x40 ? 1
                             : type == 0x80 ? 7
                             : type == 0xC0 ? 5
                                            : 0;
        EXPECT_EQ(expected, accepted) << type;
    }
    // A code is known as soon as one type accepts it, whereas isValidCommandCode needs the
    // matching type.
    EXPECT_TRUE(BdtpPacket::isKnownCommandCode(0x70));
    EXPECT_TRUE(BdtpPacket::isKnownCommandCode(9)) << "out of band only";
    EXPECT_TRUE(BdtpPacket::isKnownCommandCode(20)) << "acknowledge only";
    EXPECT_FALSE(BdtpPacket::isKnownCommandCode(0x03));
    EXPECT_FALSE(BdtpPacket::isKnownCommandCode(0x1B));
}

TEST(BdtpPacketTest, AccessorsGuardThePayload) {
    Ubyte ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    BdtpPacket packet(0x00, 1, 0x60, 0x60, 0x06, ten, 10);
    Ubyte out[10] = {};
    // The copy stops at the smaller of the room given and the payload size. Asking for 3 leaves
    // out[3] at 0, although the payload holds 3 there; asking for 100 copies ten.
    EXPECT_EQ(3, packet.getPayloadData(out, 3));
    EXPECT_EQ((Bytes{0, 1, 2, 0}), Bytes(out, out + 4));
    EXPECT_EQ(10, packet.getPayloadData(out, 100));
    EXPECT_EQ(9, packet.getPayloadByteAt(9));
    EXPECT_EQ("IndexOutOfBoundsException {message: BdtpPacket::getPayloadByteAt}",
              thrown([&] { packet.getPayloadByteAt(10); }));
    EXPECT_EQ("IndexOutOfBoundsException {message: BdtpPacket::getPayloadByteAt}",
              thrown([&] { packet.getPayloadByteAt(-1); }));
    EXPECT_EQ("IllegalArgumentException {message: BdtpPacket::getPayloadData}",
              thrown([&] { packet.getPayloadData(out, -1); }));

    const Ubyte three[3] = {0xA1, 0xA2, 0xA3};
    // Offset plus count must stay within the ten payload bytes, and 8 + 3 = 11 does not. With
    // offset 2147483647 a plain int sum would overflow, so the bounds check has to refuse it
    // without depending on that sum. Negative arguments get a different exception.
    EXPECT_EQ("IndexOutOfBoundsException {message: BdtpPacket::setPayloadData}",
              thrown([&] { packet.setPayloadData(three, 8, 3); }));
    EXPECT_EQ("IndexOutOfBoundsException {message: BdtpPacket::setPayloadData}",
              thrown([&] { packet.setPayloadData(three, 2147483647, 3); }));
    EXPECT_EQ("IllegalArgumentException {message: BdtpPacket::setPayloadData}",
              thrown([&] { packet.setPayloadData(three, -1, 3); }));
    EXPECT_EQ("IllegalArgumentException {message: BdtpPacket::setPayloadData}",
              thrown([&] { packet.setPayloadData(three, 0, -1); }));
    // 7 + 3 = 10 just fits. Byte 6 keeps its old value, so the write began at the offset.
    packet.setPayloadData(three, 7, 3);
    EXPECT_EQ(0xA3, packet.getPayloadByteAt(9));
    EXPECT_EQ(6, packet.getPayloadByteAt(6));

    // The sequence number replaces the low six bits and leaves type 0x00 alone. The refused 64
    // changes nothing, as the 0x3F further down shows.
    packet.setSequenceNumber(63);
    EXPECT_EQ(0x3F, bytesOf(packet)[0]);
    EXPECT_EQ(iae("checkSequenceNumber"), thrown([&] { packet.setSequenceNumber(64); }));

    // Shrinking to 2 keeps the first two bytes and makes the length byte 3, command code included.
    // Shrinking to 0 removes the payload altogether: hasPayloadData turns false, unlike for a
    // packet built with an empty payload, and setPayloadData then refuses even a count of 0.
    packet.setPayloadDataSize(2);
    EXPECT_EQ((Bytes{0x3F, 0x60, 0x60, 0x03, 0x06, 0, 1}), bytesOf(packet));
    packet.setPayloadDataSize(0);
    EXPECT_EQ((Bytes{0x3F, 0x60, 0x60, 0x01, 0x06}), bytesOf(packet));
    EXPECT_FALSE(packet.hasPayloadData());
    EXPECT_EQ("RuntimeException {message: BdtpPacket::setPayloadData}",
              thrown([&] { packet.setPayloadData(three, 0, 0); }));

    BdtpPacket header(0x40, 0, 0x60, 0x60);
    // With no command code to count, the length byte stays 0 instead of becoming 1.
    header.setPayloadDataSize(0);
    EXPECT_EQ((Bytes{0x40, 0x60, 0x60, 0x00}), bytesOf(header));
    EXPECT_EQ(iae("checkPayloadDataSize"), thrown([&] { header.setPayloadDataSize(252); }));
}

TEST(BdtpPacketTest, InvalidPacketsRefuseTheirFields) {
    BdtpPacket packet(0x40, 0, 0x60, 0x60, 0x70);
    packet.clear();
    EXPECT_FALSE(packet.isValid());
    EXPECT_EQ("BdtpPacket [packet invalid]", text(packet.toString()));
    // Wrapping the calls in lambdas lets one loop cover getters whatever they return. They must
    // look at the packet's validity before touching a field.
    const std::function<void()> getters[] = {
        [&] { packet.getType(); },         [&] { packet.getSequenceNumber(); },
        [&] { packet.getFirstAddress(); }, [&] { packet.getSecondAddress(); },
        [&] { packet.getCommandCode(); },  [&] { packet.getPayloadDataSize(); },
    };
    for (const auto& get : getters) {
        EXPECT_EQ(iae("checkPacketValid"), thrown(get));
    }
    RecordingOutput out;
    // Writing an invalid packet is reported as a RuntimeException, not as the getters'
    // IllegalArgumentException, and before a byte goes out.
    EXPECT_EQ("RuntimeException {message: BdtpPacket::writeTo: packet invalid}",
              thrown([&] { packet.writeTo(&out); }));
    EXPECT_TRUE(out.writes.empty());

    // The copy starts out valid, so ending up invalid must come from the source. An invalid source
    // is not an error here, while a null one throws.
    BdtpPacket copy(0x80, 1, 0x60, 0x60, 1);
    copy.setValue(&packet);
    EXPECT_FALSE(copy.isValid()) << "an invalid source clears";
}

TEST(BdtpPacketTest, WrittenInOneArrayWriteAndAFlush) {
    const BdtpPacket poll(0x40, 0, 0x60, 0x60, 0x70);
    RecordingOutput out;
    poll.writeTo(&out);
    // BdtpPacketOutputStream makes one frame of one array write and refuses single-byte writes, so
    // a packet written in pieces would become several frames or fail.
    ASSERT_EQ(1u, out.writes.size());
    EXPECT_FALSE(out.writes[0].single);
    EXPECT_EQ(1, out.flushes);
}

TEST(BdtpPacketTest, ReadTakesExactlyItsOwnBytes) {
    struct Case {
        const char* what;
        Bytes stream;
        Bytes packet;
        std::size_t consumed;
    };
    // The trailing 0xEE must stay unread, since the next packet would begin there. The length byte
    // decides how far to read: 0 stops after the header, and 2 takes a command code and one
    // payload byte. Code 0x03 passes here although setValue refuses it for this type.
    const Case cases[] = {
        {"header only, any type", {0x45, 0x60, 0x60, 0x00, 0xEE}, {0x45, 0x60, 0x60, 0x00}, 4},
        {"command code only",
         {0x40, 0x60, 0x60, 0x01, 0x70, 0xEE},
         {0x40, 0x60, 0x60, 0x01, 0x70},
         5},
        {"a data code outside the table",
         {0x00, 0x01, 0x02, 0x02, 0x03, 0x04, 0xEE},
         {0x00, 0x01, 0x02, 0x02, 0x03, 0x04},
         6},
    };
    for (const Case& c : cases) {
        ScriptedInput in(c.stream);
        BdtpPacket packet;
        packet.readFrom(&in);
        EXPECT_TRUE(packet.isValid()) << c.what;
        EXPECT_EQ(c.packet, bytesOf(packet)) << c.what;
        EXPECT_EQ(c.consumed, in.position()) << c.what;
    }

    const Bytes payloadPacket = {0x00, 0x60, 0x60, 0x03, 0x06, 0xAA, 0xBB};
    ScriptedInput payloadIn(payloadPacket);
    BdtpPacket withPayload;
    withPayload.readFrom(&payloadIn);
    EXPECT_TRUE(withPayload.hasCommandCode() && withPayload.hasPayloadData());
    EXPECT_EQ(2, withPayload.getPayloadDataSize());

    struct Refused {
        const char* what;
        Bytes stream;
        std::string expected;
        std::size_t consumed;
    };
    // The largest length is 0xFC. 0xFD would mean a payload of 252, so it is refused after the
    // fourth byte even though a fifth is waiting. A length beyond the end of the stream uses up
    // what is there first: 0x04 asks for a command code and three payload bytes, finds one payload
    // byte, and six bytes are gone.
    const Refused refused[] = {
        {"three bytes", {0x40, 0x60, 0x60}, "IoException {message: BdtpPacket::readFrom}", 3},
        {"no command code",
         {0x40, 0x60, 0x60, 0x01},
         "IoException {message: BdtpPacket::readFrom}",
         4},
        {"short payload",
         {0x00, 0x60, 0x60, 0x04, 0x06, 0x01},
         "IoException {message: BdtpPacket::readFrom}",
         6},
        {"length 253", {0x00, 0x60, 0x60, 0xFD, 0x06}, iae("checkPayloadDataSize"), 4},
        {"length 255", {0x00, 0x60, 0x60, 0xFF}, iae("checkPayloadDataSize"), 4},
    };
    for (const Refused& r : refused) {
        ScriptedInput in(r.stream);
        // Starting from a valid packet shows that a failed read invalidates it, so neither the old
        // nor half-read content can be used by mistake.
        BdtpPacket packet(0x40, 0, 0x60, 0x60);
        EXPECT_EQ(r.expected, thrown([&] { packet.readFrom(&in); })) << r.what;
        EXPECT_FALSE(packet.isValid()) << r.what;
        EXPECT_EQ(r.consumed, in.position()) << r.what;
    }
    ScriptedInput timeOut({0x40, 0x60, 0x60, 0x01}, true);
    BdtpPacket packet;
    EXPECT_EQ("InterruptedIoException {message: ScriptedInput::read: time-out}",
              thrown([&] { packet.readFrom(&timeOut); }))
        << "the stream's own failure passes through";
}

TEST(BdtpPacketTest, CloneIsAPlainPacket) {
    // Cloning an acknowledge gives the base class: the class name and the text change while the
    // bytes, with header 0x80 + 3 = 0x83, stay the same. The caller owns the clone.
    const std::unique_ptr<BdtpAcknowledge> ack(BdtpAcknowledge::createOk(3));
    const std::unique_ptr<Object> clone(ack->clone());
    EXPECT_EQ("BdtpPacket", text(clone->getClassName()));
    EXPECT_EQ("BdtpPacket [83 60 60 1 1]", text(clone->toString()));
    const BdtpPacket copy(ack.get());
    EXPECT_EQ("BdtpPacket [83 60 60 1 1]", text(copy.toString()));
}

HalvernUid uid() {
    const Ubyte bytes[8] = {0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x20, 0x21};
    // The uid takes its value from a stream, so the eight bytes are served from memory.
    ByteArrayInputStream in(bytes, 8);
    HalvernUid u;
    u.readFrom(in);
    return u;
}

TEST(BdtpAcknowledgeTest, FactoriesAndTheirBytes) {
    struct Case {
        BdtpAcknowledge* (*create)(int);
        int code;
        const char* text;
    };
    const Case cases[] = {
        {BdtpAcknowledge::createOk, 1, "Ack Ok"},
        {BdtpAcknowledge::createRetry, 2, "Ack Retry"},
        {BdtpAcknowledge::createIdle, 4, "Ack Idle"},
        {BdtpAcknowledge::createFlushed, 5, "Ack Flushed"},
        {BdtpAcknowledge::createBusy, 8, "Ack Busy"},
        {BdtpAcknowledge::createInvalid, 16, "Ack Invalid"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<BdtpAcknowledge> ack(c.create(7));
        // Header 0x80 + 7 = 0x87, then the default address 0x60 twice, and length 1 for the
        // command code alone.
        EXPECT_EQ((Bytes{0x87, 0x60, 0x60, 0x01, static_cast<std::uint8_t>(c.code)}), bytesOf(*ack))
            << c.text;
        EXPECT_EQ(std::string("BdtpAcknowledge [sequence number=7, command=") + c.text + "]",
                  text(ack->toString()));
        const std::unique_ptr<BdtpAcknowledge> zero(c.create(0));
        EXPECT_EQ(0, zero->getSequenceNumber());
    }
    const std::unique_ptr<BdtpAcknowledge> ok(BdtpAcknowledge::createOk());
    EXPECT_EQ((Bytes{0x80, 0x60, 0x60, 0x01, 0x01}), bytesOf(*ok));

    const std::unique_ptr<BdtpAcknowledge> withUid(BdtpAcknowledge::createPayload(3, uid()));
    // Length 9 is the command code 0x14 plus the eight uid bytes.
    EXPECT_EQ((Bytes{0x83, 0x60, 0x60, 0x09, 0x14, 0x01, 0x1A, 0x24, 0x12, 0x34, 0x56, 0x20, 0x21}),
              bytesOf(*withUid));
    const std::unique_ptr<BdtpAcknowledge> withUidZero(BdtpAcknowledge::createPayload(uid()));
    EXPECT_EQ(0x80, bytesOf(*withUidZero)[0]);
    const Ubyte three[3] = {0x01, 0x0A, 0x23};
    const std::unique_ptr<BdtpAcknowledge> payload(BdtpAcknowledge::createPayload(0, three, 3));
    // Payload bytes are printed in hex without leading zeros, so 0x0A reads as a.
    EXPECT_EQ("BdtpAcknowledge [sequence number=0, command=Ack Payload, data=[1 a 23]]",
              text(payload->toString()));
}

TEST(BdtpAcknowledgeTest, ChecksAndValidity) {
    EXPECT_EQ(iae("checkCommandCode"), thrown([] { BdtpAcknowledge(0, 3); }));
    EXPECT_EQ(iae("checkSequenceNumber"), thrown([] { BdtpAcknowledge(64, 1); }));
    // The factory is expected to throw before it returns; the delete frees the object should it
    // return one after all.
    EXPECT_EQ(iae("checkSequenceNumber"), thrown([] { delete BdtpAcknowledge::createIdle(-1); }));
    const Ubyte big[252] = {};
    EXPECT_EQ(iae("checkPayloadDataSize"),
              thrown([&] { delete BdtpAcknowledge::createPayload(0, big, 252); }));
    // The default addresses are static and go into acknowledges built later, so a refused value
    // must leave both at 0x60 or other tests would see different bytes.
    EXPECT_EQ(iae("checkAddress"), thrown([] { BdtpAcknowledge::setDefaultFirstAddress(256); }));
    EXPECT_EQ(iae("checkAddress"), thrown([] { BdtpAcknowledge::setDefaultSecondAddress(-1); }));
    EXPECT_EQ(0x60, BdtpAcknowledge::getDefaultFirstAddress());
    EXPECT_EQ(0x60, BdtpAcknowledge::getDefaultSecondAddress());

    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
    };
    // Reading accepts these packets alike; isValid is where an acknowledge is held to type 0x80
    // and its own codes. 0x10 is 16, the code of Ack Invalid, and makes a valid packet, while 0x09
    // is a code of type 0xC0.
    const Case cases[] = {
        {"an acknowledge code", {0x80, 0x60, 0x60, 0x01, 0x10}, true},
        {"a code outside the seven", {0x80, 0x60, 0x60, 0x01, 0x09}, false},
        {"another type", {0x40, 0x60, 0x60, 0x01, 0x01}, false},
    };
    for (const Case& c : cases) {
        ScriptedInput in(c.bytes);
        BdtpAcknowledge ack;
        ack.readFrom(&in);
        EXPECT_EQ(c.valid, ack.isValid()) << c.what;
    }
    // A header alone can be read but has no command code to judge, so isValid throws instead of
    // answering false. After clear it does answer false, so the packet's own validity is looked at
    // before the code.
    ScriptedInput headerOnly({0x80, 0x60, 0x60, 0x00});
    BdtpAcknowledge ack;
    ack.readFrom(&headerOnly);
    EXPECT_EQ("RuntimeException {message: BdtpPacket::getCommandCode}",
              thrown([&] { ack.isValid(); }));
    ack.clear();
    EXPECT_FALSE(ack.isValid());
    EXPECT_EQ("BdtpAcknowledge [packet invalid]", text(ack.toString()));

    // setValue makes the cleared object valid again. ACK_PAYLOAD set without data leaves toString
    // no payload size to ask for, so it throws; the text for ACK_RETRY needs no payload.
    ack.setValue(5, BdtpAcknowledge::ACK_PAYLOAD);
    EXPECT_EQ("RuntimeException {message: BdtpPacket::getPayloadDataSize}",
              thrown([&] { ack.toString(); }));
    ack.setValue(5, BdtpAcknowledge::ACK_RETRY);
    EXPECT_EQ("BdtpAcknowledge [sequence number=5, command=Ack Retry]", text(ack.toString()));
}

TEST(BdtpExceptionTest, ChecksumExceptionCarriesTheSequenceNumber) {
    try {
        throw new BdtpInvalidChecksumException("BdtpPacketInputStream::read(Ubyte[],int)",
                                               0x45 & 0x3F);
    } catch (IoException* e) {
        // Catching by the base type shows that a handler for IoException also receives checksum
        // failures, and it owns the thrown object. The mask keeps the low six bits of the header,
        // so 0x45 gives 5.
        const std::unique_ptr<IoException> owned(e);
        auto* checksum = dynamic_cast<BdtpInvalidChecksumException*>(e);
        ASSERT_NE(nullptr, checksum);
        EXPECT_NE(nullptr, dynamic_cast<BdtpException*>(e));
        EXPECT_EQ(5, checksum->getSequenceNumber());
        EXPECT_EQ(
            "BdtpInvalidChecksumException {message: BdtpPacketInputStream::read(Ubyte[],int)}",
            text(e->toString()));
    }
}

}  // namespace
