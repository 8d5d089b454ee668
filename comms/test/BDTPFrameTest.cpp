/*
 * Checks how BDTP packets are wrapped into frames and unwrapped again, without a link: known
 * frames in both directions, the 255-byte limit, damaged input and the stepping of sequence
 * numbers. Each test works on TestTransport objects; where one is fresh, its sequence number
 * starts at 1, and several expectations rely on that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "comms/test/TestTransport.h"
#include "sim/board/Board.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FrameCase {
    std::uint8_t type;
    std::uint8_t sequence;
    Bytes body;
    Bytes frame;
};

// The header byte is type and sequence in one, as 0x42 for a POLL with sequence 2. Where nothing
// is escaped, the whole frame adds up to a multiple of 256: 0x9B + 0x42 + 0x60 + 0x60 + 0x00 +
// 0xC7 + 0x9C = 0x300. The last three cases put an escape in the header, the checksum and the
// body; there 0x9C travels as 0x9A 0x02.
const FrameCase FRAMES[] = {
    {BDTPTransport::POLL, 2, {0x60, 0x60, 0x00}, {0x9B, 0x42, 0x60, 0x60, 0x00, 0xC7, 0x9C}},
    {BDTPTransport::ACK,
     2,
     {0x60, 0x60, 0x01, 0x04},
     {0x9B, 0x82, 0x60, 0x60, 0x01, 0x04, 0x82, 0x9C}},
    {BDTPTransport::ACK,
     5,
     {0x60, 0x60, 0x01, 0x04},
     {0x9B, 0x85, 0x60, 0x60, 0x01, 0x04, 0x7F, 0x9C}},
    {BDTPTransport::ACK,
     26,
     {0x60, 0x60, 0x01, 0x01},
     {0x9B, 0x9A, 0x00, 0x60, 0x60, 0x01, 0x01, 0xD3, 0x9C}},
    {BDTPTransport::DATA,
     1,
     {0x60, 0x60, 0x01, 0x6A},
     {0x9B, 0x01, 0x60, 0x60, 0x01, 0x6A, 0x9A, 0x69, 0x9C}},
    {BDTPTransport::DATA,
     2,
     {0x60, 0x60, 0x02, 0x9C, 0x01},
     {0x9B, 0x02, 0x60, 0x60, 0x02, 0x9A, 0x02, 0x01, 0xCE, 0x9C}},
};

TEST(BDTPFrame, WorkedExamplesWrapByteForByteAndUnwrapBack) {
    for (const FrameCase& c : FRAMES) {
        TestTransport sender;
        EXPECT_EQ(c.frame, sender.wrap(c.type, c.sequence, c.body))
            << "sequence " << int(c.sequence);

        TestTransport receiver;
        EXPECT_EQ(c.body, receiver.unwrap(c.frame));
        EXPECT_EQ(1, receiver.isValid());
        EXPECT_EQ(c.type | c.sequence, receiver.receivedHeader());
        EXPECT_EQ(c.sequence, receiver.currentSequence());
        // The previous number is the one a fresh receiver started with, whatever the frame
        // carried.
        EXPECT_EQ(1, receiver.previousSequence());
    }
}

TEST(BDTPFrame, FrameLimitIsTwoHundredFiftyFiveBytes) {
    // The third byte counts what follows it: 251 - 3 = 248.
    Bytes body = {0x60, 0x60, 248};
    body.resize(251, 0x01);
    TestTransport t;
    EXPECT_EQ(255u, t.wrap(BDTPTransport::DATA, 1, body).size());
    EXPECT_EQ(body, t.unwrap(t.wrap(BDTPTransport::DATA, 1, body)));

    Bytes longer = body;
    longer.push_back(0x01);
    EXPECT_TRUE(t.wrap(BDTPTransport::DATA, 1, longer).empty());
    // The body is no longer than before, but 0x9D takes two bytes on the wire, which makes 256.
    Bytes escaped = body;
    escaped[10] = 0x9D;
    EXPECT_TRUE(t.wrap(BDTPTransport::DATA, 1, escaped).empty());
}

TEST(BDTPFrame, PacketsAreRefusedWhenQueuedOnlyWhenNoFrameCanCarryThem) {
    Bytes plain(252, 0x01);
    EXPECT_TRUE(BDTPTransport::fitsFrame(plain.data(), 251))
        << "leader, header, 251 bytes, checksum, trailer";
    EXPECT_FALSE(BDTPTransport::fitsFrame(plain.data(), 252));
    Bytes escaped = plain;
    escaped[10] = 0x9D;
    EXPECT_TRUE(BDTPTransport::fitsFrame(escaped.data(), 250));
    EXPECT_FALSE(BDTPTransport::fitsFrame(escaped.data(), 251));
    EXPECT_FALSE(BDTPTransport::fitsFrame(plain.data(), -1));

    // One that fits only with a plain checksum is refused at wrapping when
    // its checksum needs escaping.
    Bytes unlucky = {0x60, 0x60, 248};
    unlucky.resize(251, 0x01);
    TestTransport t;
    // Changes the last byte until wrapping fails. The closing fitsFrame check then shows that the
    // body itself still fits, so the checksum's second byte was the one too many.
    for (std::uint8_t last = 0; t.wrap(BDTPTransport::DATA, 1, unlucky).size() != 0; ++last)
        unlucky.back() = last;
    EXPECT_TRUE(BDTPTransport::fitsFrame(unlucky.data(), 251));
}

TEST(BDTPFrame, DamagedFramesAreInvalidWithoutOverrun) {
    sim::Board board(0, 0);
    const Bytes good = FRAMES[4].frame;
    struct Case {
        const char* what;
        Bytes frame;
        std::vector<std::uint16_t> triggers;
    };
    Bytes corrupted = good;
    corrupted[5] = 0x6B;
    Bytes badLength;
    {
        // Wrapping gives this body a correct checksum, so only its length byte is wrong: it says 2
        // where one byte follows.
        TestTransport t;
        badLength = t.wrap(BDTPTransport::DATA, 1, {0x60, 0x60, 0x02, 0x6A});
    }
    const Case cases[] = {
        {"corrupted body byte", corrupted, {3}},
        {"length byte disagrees", badLength, {}},
        {"leader and trailer only", {0x9B, 0x9C}, {}},
        {"header without checksum", {0x9B, 0x42, 0x9C}, {}},
        {"body shorter than a header", {0x9B, 0x42, 0x60, 0x27, 0x9C}, {}},
        {"escape as last byte", {0x9B, 0x42, 0x60, 0x9A}, {}},
        {"no trailer", {0x9B, 0x42, 0x60, 0x60, 0x00, 0xC7}, {}},
        {"trailer before any leader", {0x9C}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // Triggers pile up on the shared board, so each case starts from an empty list. Only the
        // wrong checksum is expected to raise one.
        board.clearTriggers();
        TestTransport t;
        Bytes body = t.unwrap(c.frame);
        EXPECT_EQ(0, t.isValid()) << c.what;
        EXPECT_LE(body.size(), c.frame.size()) << c.what;
        EXPECT_EQ(c.triggers, board.triggerCodes()) << c.what;
        EXPECT_EQ(1, t.currentSequence()) << c.what << ": an invalid frame moved the sequence";
    }
}

TEST(BDTPFrame, SequenceNumbersSkipZero) {
    // The number has six bits, so 63 is the highest and is followed by 1.
    const std::pair<std::uint8_t, std::uint8_t> steps[] = {{62, 63}, {63, 1}, {0, 1}, {1, 2}};
    for (auto [from, to] : steps) {
        std::uint8_t s = from;
        BDTPTransport::incrementSequence(s);
        EXPECT_EQ(to, s) << int(from);
    }
}

}  // namespace
