/*
 * Checks how packets become frames on a byte stream and back, comparing the stream writer with the
 * link layer's own framing and then feeding frames to the stream reader. A frame runs from 0x9B to
 * 0x9C; between them stand the packet bytes and a checksum, and a byte that needs escaping is sent
 * as 0x9A and a second byte. Recording and scripted streams sit at the far end, so a test can
 * count writes and see how much was consumed. The WORKED table is shared and its entries are taken
 * by index, so their order matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "devicelink/BdtpException.h"
#include "devicelink/BdtpPacket.h"
#include "devicelink/BdtpPacketInputStream.h"
#include "devicelink/BdtpPacketOutputStream.h"
#include "devicelink/test/StreamFixtures.h"
#include "framing/BdtpFrame.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// Taking the left side by value lets a chained sum append to its own copy, while named operands
// stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the frame writer sends for one array write.
Bytes framed(const Bytes& packet) {
    RecordingOutput out;
    BdtpPacketOutputStream frames(&out);
    // An empty vector may hand out a null pointer, so a write of length 0 gets the address of a
    // real byte instead.
    const Ubyte none = 0;
    frames.write(packet.empty() ? &none : packet.data(), static_cast<int>(packet.size()));
    EXPECT_EQ(1u, out.writes.size()) << "one frame, one write";
    return out.all();
}

// What the link layer sends for the packet, or nothing when its frame would
// be longer than the link's.
Bytes linkFramed(const Bytes& packet) {
    // wrap takes the header byte apart from the rest, so the packet needs at least one byte. The
    // buffer starts at the link's longest frame and shrinks to the length wrap returns; a 0 leaves
    // it empty.
    Bytes frame(bdtp::LINK_LIMITS.write);
    const std::uint8_t header = packet[0];
    frame.resize(bdtp::wrap({&header, 1}, {packet.data() + 1, packet.size() - 1}, frame.data()));
    return frame;
}

// The buffer keeps its full size after the read, so a test can also look at bytes past length.
struct Read {
    int length;
    Bytes buffer;
};

Read readFrame(BdtpPacketInputStream& in, int len = 256) {
    // The 0xEE fill makes places the reader left alone recognisable. len bounds the raw frame with
    // its escapes, not just the decoded packet.
    Read r{0, Bytes(static_cast<std::size_t>(len), 0xEE)};
    r.length = in.read(r.buffer.data(), len);
    return r;
}

Bytes packetOf(const Read& r) {
    return Bytes(r.buffer.begin(), r.buffer.begin() + r.length);
}

struct Worked {
    const char* what;
    Bytes packet;
    Bytes frame;
};

// The checksum is 0xC9 minus the packet bytes, modulo 256, minus a further 0x9A for an escape. The
// poll sums to 0x171, so 0xC9 - 0x71 = 0x58. The escaped payload byte makes 0x164 + 0x9A = 0x1FE,
// and 0xC9 - 0xFE gives 0xCB. A checksum that is itself escaped also pays for its own escape: 0x9D
// goes out as 0x9D - 0x9A - 0x9A = 0x69.
const Worked WORKED[] = {
    {"poll", {0x40, 0x60, 0x60, 0x01, 0x70}, {0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x58, 0x9C}},
    {"Ack Ok", {0x80, 0x60, 0x60, 0x01, 0x01}, {0x9B, 0x80, 0x60, 0x60, 0x01, 0x01, 0x87, 0x9C}},
    {"acknowledge with sequence 26",
     {0x9A, 0x60, 0x60, 0x01, 0x01},
     {0x9B, 0x9A, 0x00, 0x60, 0x60, 0x01, 0x01, 0xD3, 0x9C}},
    {"escaped payload byte",
     {0x00, 0x60, 0x60, 0x02, 0x06, 0x9C},
     {0x9B, 0x00, 0x60, 0x60, 0x02, 0x06, 0x9A, 0x02, 0xCB, 0x9C}},
    {"escaped checksum 0x9D",
     {0x00, 0x60, 0x60, 0x01, 0x6B},
     {0x9B, 0x00, 0x60, 0x60, 0x01, 0x6B, 0x9A, 0x69, 0x9C}},
};

TEST(BdtpFrameStreamTest, WorkedFramesByteForByteBothWays) {
    for (const Worked& w : WORKED) {
        // Two independent expectations pin the writer before the reader sees the same bytes, so a
        // mistake shared by writer and reader cannot cancel out.
        EXPECT_EQ(w.frame, framed(w.packet)) << w.what;
        EXPECT_EQ(w.frame, linkFramed(w.packet)) << w.what << ": the link layer's frame";
        ScriptedInput wire(w.frame);
        BdtpPacketInputStream in(&wire);
        const Read r = readFrame(in);
        EXPECT_EQ(w.packet, packetOf(r)) << w.what;
    }
    // With no packet bytes the checksum is the bare starting value 0xC9.
    EXPECT_EQ((Bytes{0x9B, 0xC9, 0x9C}), framed({})) << "an empty write";

    // The five packet bytes fill buffer[0] to buffer[4], and the decoded checksum lands in the
    // next place without counting in length. 0x69 + 0x9A is 0x103, kept as 0x03, and the frame
    // still verifies: 0x2C + 0x9A + 0x03 = 0xC9.
    ScriptedInput wire(WORKED[4].frame);
    BdtpPacketInputStream in(&wire);
    const Read r = readFrame(in);
    EXPECT_EQ(0x03, r.buffer[5])
        << "the escaped checksum left behind the packet, read as 0x69 + 0x9A";
}

TEST(BdtpFrameStreamTest, PacketsTheLinkLayerCarriesGiveItsBytes) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(18);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> specialByte(0x9A, 0x9D);
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = 1 + static_cast<std::size_t>(random() % 256);
        // In rounds divisible by 3 about half the bytes come from 0x9A to 0x9D, so escapes pile up
        // and push long packets past the length limits.
        const bool dense = round % 3 == 0;
        Bytes packet(size);
        for (auto& b : packet) {
            b = static_cast<std::uint8_t>(dense && random() % 2 ? specialByte(random)
                                                                : byte(random));
        }
        const Bytes ours = framed(packet);
        const Bytes link = linkFramed(packet);
        // When the link layer gives nothing, the stream writer's frame must really exceed the
        // link's limit; a shorter one would mean the link layer refused a frame it could carry.
        if (!link.empty()) {
            ++compared;
            ASSERT_EQ(link, ours) << "round " << round;
        } else {
            ASSERT_GT(ours.size(), bdtp::LINK_LIMITS.write) << "round " << round;
        }
        // The reader holds at most 256 raw bytes, so longer frames cannot make the round trip.
        if (ours.size() <= 256) {
            ScriptedInput wire(ours);
            BdtpPacketInputStream in(&wire);
            ASSERT_EQ(packet, packetOf(readFrame(in))) << "round " << round;
        }
    }
    // Keeps the test from passing on rounds in which the link layer produced hardly any frames to
    // compare.
    EXPECT_GT(compared, 1000);
}

TEST(BdtpFrameStreamTest, LeaderSearchAndRestart) {
    const Bytes poll = WORKED[0].frame;
    const Bytes ack = WORKED[1].frame;
    struct Case {
        const char* what;
        Bytes stream;
    };
    // Before a leader, even 0x9C and 0x9A are skipped as noise. Inside a frame a bare 0x9B drops
    // what was collected and starts over. The last case has 256 bytes, leader included, ahead of
    // the new leader, so the restart must be recognised before the full area is reported as an
    // overflow.
    const Case cases[] = {
        {"noise before the leader", Bytes{0x01, 0x9C, 0x9A, 0x70, 0x58} + poll},
        {"a second leader restarts the frame", Bytes{0x9B, 0x11, 0x22} + poll},
        {"a restart after a frame's worth of bytes", Bytes{0x9B} + Bytes(255, 0x11) + poll},
    };
    for (const Case& c : cases) {
        // The second packet shows that the first read stopped at its own trailer. The third read
        // runs out of bytes while still looking for a leader, hence its message.
        ScriptedInput wire(c.stream + ack);
        BdtpPacketInputStream in(&wire);
        EXPECT_EQ(WORKED[0].packet, packetOf(readFrame(in))) << c.what;
        EXPECT_EQ(WORKED[1].packet, packetOf(readFrame(in))) << c.what;
        EXPECT_EQ("IoException {message: BdtpRawPacketInputStream::seekLeaderCode}",
                  thrown([&] { readFrame(in); }));
    }
}

TEST(BdtpFrameStreamTest, OddEscapePairsDecodeAsOffsets) {
    struct Case {
        const char* what;
        Bytes frame;
        Bytes packet;
    };
    // The reader adds the byte after 0x9A to 0x9A without limiting it to 3, so 0x9A 0x10 becomes
    // 0xAA. Decoded bytes, decoded checksum and 0x9A per escape must total 0xC9 modulo 256: the
    // first case gives 0x40 + 0x9A + 0xAA + 0x45 = 0x1C9. The third decodes to an empty packet,
    // yet its four raw bytes pass the length check.
    const Case cases[] = {
        {"a pair above 3 in the body", {0x9B, 0x40, 0x9A, 0x10, 0x45, 0x9C}, {0x40, 0xAA}},
        {"a pair above 3 as the header", {0x9B, 0x9A, 0x10, 0x60, 0x25, 0x9C}, {0xAA, 0x60}},
        {"the checksum alone", {0x9B, 0x9A, 0x95, 0x9C}, {}},
        {"an unescaped 0x9D", {0x9B, 0x9D, 0x2C, 0x9C}, {0x9D}},
    };
    for (const Case& c : cases) {
        ScriptedInput wire(c.frame);
        BdtpPacketInputStream in(&wire);
        EXPECT_EQ(c.packet, packetOf(readFrame(in))) << c.what;
    }
}

TEST(BdtpFrameStreamTest, BadFramesThrowAndTheNextFrameReads) {
    const std::string checksum =
        "BdtpInvalidChecksumException {message: BdtpPacketInputStream::read(Ubyte[],int)}";
    struct Case {
        const char* what;
        Bytes frame;
        std::string expected;
        int sequenceNumber;
    };
    // bytesRead counts raw bytes, leader and trailer included; two and three are too few. A
    // sequenceNumber of -1 marks a failure that carries none, otherwise it is the low six bits of
    // the header, so 0x45 gives 5. An escape directly before the trailer has no second byte to
    // decode.
    const Case cases[] = {
        {"leader and trailer",
         {0x9B, 0x9C},
         "IllegalArgumentException {message: BdtpPacketInputStream::read(Ubyte[],int): "
         "bytesRead=2}",
         -1},
        {"a checksum only",
         {0x9B, 0x58, 0x9C},
         "IllegalArgumentException {message: BdtpPacketInputStream::read(Ubyte[],int): "
         "bytesRead=3}",
         -1},
        {"wrong checksum", {0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x59, 0x9C}, checksum, 0},
        {"wrong checksum, sequence 5",
         {0x9B, 0x45, 0x60, 0x60, 0x01, 0x70, 0x59, 0x9C},
         checksum,
         5},
        {"escape before the trailer",
         {0x9B, 0x40, 0x9A, 0x9C},
         "IoException {message: BdtpPacketInputStream::read(Ubyte[],int): invalid escape sequence}",
         -1},
        {"frame of 300 bytes", Bytes{0x9B} + Bytes(298, 0x01) + Bytes{0x9C},
         "IoException {message: ByteArrayOutputStream::write}", -1},
    };
    for (const Case& c : cases) {
        ScriptedInput wire(c.frame + WORKED[0].frame);
        BdtpPacketInputStream in(&wire);
        try {
            readFrame(in);
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (Throwable* t) {
            // Exceptions are thrown as pointers, so the handler owns this one. Taking it over
            // first frees it even when ASSERT_NE leaves the test early.
            const std::unique_ptr<Throwable> owned(t);
            EXPECT_EQ(c.expected, text(t->toString())) << c.what;
            if (c.sequenceNumber >= 0) {
                auto* e = dynamic_cast<BdtpInvalidChecksumException*>(t);
                ASSERT_NE(nullptr, e) << c.what;
                EXPECT_EQ(c.sequenceNumber, e->getSequenceNumber()) << c.what;
            }
        }
        // The same reader must recover by itself. After the 300-byte frame that includes skipping
        // the unread tail up to the next leader.
        EXPECT_EQ(WORKED[0].packet, packetOf(readFrame(in))) << c.what << ": the next frame";
    }
}

TEST(BdtpFrameStreamTest, FrameSizeLimits) {
    // 253 packet bytes with nothing to escape: a frame of exactly 256 bytes.
    Bytes longest(253, 0x01);
    // This is the packet's length byte: 253 - 4 = 249 = 0xF9. The sum 0x1F5 gives checksum 0xD4,
    // which needs no escape, so the frame is 1 + 253 + 1 + 1 = 256 bytes.
    longest[3] = 0xF9;
    const Bytes frame = framed(longest);
    ASSERT_EQ(256u, frame.size());
    ScriptedInput wire(frame + frame + frame + frame);
    BdtpPacketInputStream in(&wire);
    EXPECT_EQ(longest, packetOf(readFrame(in, 256)));
    EXPECT_EQ(longest, packetOf(readFrame(in, 1000))) << "a larger buffer reads as much";
    // The 253-byte packet would fit in 255 bytes; it is refused because the raw frame of 256 does
    // not.
    EXPECT_EQ("IoException {message: ByteArrayOutputStream::write}",
              thrown([&] { readFrame(in, 255); }));
    EXPECT_EQ(longest, packetOf(readFrame(in, 256))) << "the one after the frame cut off";

    const Bytes longer = framed(longest + Bytes{0x01});
    ASSERT_EQ(257u, longer.size());
    ScriptedInput longWire(longer + WORKED[1].frame);
    BdtpPacketInputStream longIn(&longWire);
    EXPECT_EQ("IoException {message: ByteArrayOutputStream::write}",
              thrown([&] { readFrame(longIn, 1000); }))
        << "the frame area holds 256 bytes whatever the buffer";
    EXPECT_EQ(WORKED[1].packet, packetOf(readFrame(longIn, 1000)));

    RecordingOutput out;
    BdtpPacketOutputStream frames(&out);
    // Each 0x9B takes two bytes on the wire. 256 equal contributions sum to 0 modulo 256, so the
    // checksum is a plain 0xC9 and the frame is 1 + 512 + 1 + 1 = 515 bytes.
    const Bytes allEscaped(256, 0x9B);
    frames.write(allEscaped.data(), 256);
    ASSERT_EQ(1u, out.writes.size());
    EXPECT_EQ(515u, out.writes[0].bytes.size()) << "one write, past the link layer's 255 bytes";
    const Bytes tooLong(600, 0x01);
    EXPECT_EQ("IllegalArgumentException {message: BdtpPacketOutputStream::write}",
              thrown([&] { frames.write(tooLong.data(), 600); }));
    EXPECT_EQ(1u, out.writes.size());
}

TEST(BdtpFrameStreamTest, SourceEndsAndFailures) {
    // Running out of bytes before a leader and running out inside a frame give different messages,
    // while a time-out from the source keeps its own type.
    ScriptedInput noise({0x01, 0x02});
    BdtpPacketInputStream silent(&noise);
    EXPECT_EQ("IoException {message: BdtpRawPacketInputStream::seekLeaderCode}",
              thrown([&] { readFrame(silent); }));

    ScriptedInput cut({0x9B, 0x40, 0x60});
    BdtpPacketInputStream inside(&cut);
    EXPECT_EQ("IoException {message: BdtpRawPacketInputStream::read(Ubyte[],int)}",
              thrown([&] { readFrame(inside); }));

    ScriptedInput timeOut({0x9B, 0x40, 0x60}, true);
    BdtpPacketInputStream timed(&timeOut);
    EXPECT_EQ("InterruptedIoException {message: ScriptedInput::read: time-out}",
              thrown([&] { readFrame(timed); }));

    ScriptedInput wire(WORKED[0].frame);
    BdtpPacketInputStream in(&wire);
    // Both readers below share wire, so one position check covers the refused calls of both. The
    // messages show that the decoding reader checks the pointer itself and leaves the length to
    // the raw reader.
    Ubyte buffer[8];
    EXPECT_EQ("NullPointerException {message: BdtpPacketInputStream::read(Ubyte[],int)}",
              thrown([&] { in.read(nullptr, 8); }));
    EXPECT_EQ("IllegalArgumentException {message: BdtpRawPacketInputStream::read(Ubyte[],int)}",
              thrown([&] { in.read(buffer, -1); }));
    EXPECT_EQ("RuntimeException {message: BdtpRawPacketInputStream::read(): unsupported operation}",
              thrown([&] { in.read(); }));
    EXPECT_EQ(
        "RuntimeException {message: BdtpRawPacketInputStream::available: unsupported operation}",
        thrown([&] { in.available(); }));
    BdtpRawPacketInputStream raw(&wire);
    EXPECT_EQ("NullPointerException {message: BdtpRawPacketInputStream::read(Ubyte[],int)}",
              thrown([&] { raw.read(nullptr, 8); }));
    EXPECT_EQ("RuntimeException {message: BdtpRawPacketInputStream::read(): unsupported operation}",
              thrown([&] { raw.read(); }));
    EXPECT_EQ(0u, wire.position()) << "nothing read by refused calls";

    in.close();
    const std::string closed =
        "IoException {message: BdtpRawPacketInputStream::checkStatus: stream closed}";
    // The closed state is checked first: available now reports the closed stream, not the
    // unsupported operation.
    EXPECT_EQ(closed, thrown([&] { in.read(buffer, 8); }));
    EXPECT_EQ(closed, thrown([&] { in.available(); }));
    EXPECT_FALSE(wire.closed) << "the source stays open";
    EXPECT_EQ("NullPointerException {message: BdtpRawPacketInputStream<init>}",
              thrown([] { BdtpPacketInputStream(nullptr); }));
}

TEST(BdtpFrameStreamTest, RawReaderGivesTheFrameAsItCame) {
    // The 0x9B 0x01 in front is an abandoned start that the next leader discards. The ten frame
    // bytes come back with leader, escape pair, checksum and trailer in place.
    ScriptedInput wire(Bytes{0x00, 0x9B, 0x01} + WORKED[3].frame);
    BdtpRawPacketInputStream raw(&wire);
    Ubyte buffer[16];
    const int n = raw.read(buffer, 16);
    EXPECT_EQ(WORKED[3].frame, Bytes(buffer, buffer + n));
}

TEST(BdtpFrameStreamTest, WriterRefusalsAndClose) {
    RecordingOutput out;
    BdtpPacketOutputStream frames(&out);
    const Ubyte byte = 0x40;
    EXPECT_EQ("RuntimeException {message: BdtpPacketOutputStream::write(): unsupported operation}",
              thrown([&] { frames.write(0x40); }));
    EXPECT_EQ("NullPointerException {message: BdtpPacketOutputStream::write}",
              thrown([&] { frames.write(nullptr, 1); }));
    EXPECT_EQ("IllegalArgumentException {message: BdtpPacketOutputStream::write}",
              thrown([&] { frames.write(&byte, -1); }));
    EXPECT_TRUE(out.writes.empty());
    frames.flush();
    EXPECT_EQ(1, out.flushes);

    // Unlike the reader, the writer closes the stream below it, and from then on flush is refused
    // as well as write.
    frames.close();
    EXPECT_EQ(1, out.closes) << "the data link below is closed";
    const std::string closed =
        "IoException {message: BdtpPacketOutputStream::checkStatus: data link closed}";
    EXPECT_EQ(closed, thrown([&] { frames.write(&byte, 1); }));
    EXPECT_EQ(closed, thrown([&] { frames.flush(); }));
    EXPECT_TRUE(out.writes.empty());
    EXPECT_EQ("NullPointerException {message: BdtpPacketOutputStream<init>}",
              thrown([] { BdtpPacketOutputStream(nullptr); }));
}

TEST(BdtpFrameStreamTest, AFrameWhoseWriteFailsIsNotSentAgain) {
    RecordingOutput out;
    BdtpPacketOutputStream frames(&out);
    const BdtpPacket poll(0x40, 0, 0x60, 0x60, 0x70);
    const BdtpPacket ok(0x80, 0, 0x60, 0x60, 0x01);
    // The frame is gathered before its single write, so a failed write must not leave it behind;
    // otherwise the acknowledge would go out with the poll's frame in front.
    out.failWrites = true;
    EXPECT_EQ("InterruptedIoException {message: RecordingOutput::write: time-out}",
              thrown([&] { poll.writeTo(&frames); }));
    out.failWrites = false;
    ok.writeTo(&frames);
    ASSERT_EQ(1u, out.writes.size());
    EXPECT_EQ(WORKED[1].frame, out.writes[0].bytes) << "the next frame alone";
}

}  // namespace
