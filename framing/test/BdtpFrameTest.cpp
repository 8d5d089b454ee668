/*
 * Checks wrap, unwrap and shortestFrame against hand-written byte sequences, at their size limits,
 * on damaged input and in round trips. Two helpers carry the vectors to the pointer interface:
 * wrapped returns just the frame's bytes, and unwrapped returns the body, the byte stored behind
 * it and the result flags. The tests compare those values with tables of cases or feed the output
 * of one helper to the other. They share only the constant example table, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framing/BdtpFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes wrapped(const Bytes& head, const Bytes& body,
              const bdtp::FrameLimits& limits = bdtp::LINK_LIMITS) {
    // Eight bytes more than wrap may write; the resize below cuts them off. A refused frame has
    // length 0 and so comes back as an empty vector.
    Bytes frame(limits.write + 8, 0xEE);
    const std::size_t n =
        bdtp::wrap({head.data(), head.size()}, {body.data(), body.size()}, frame.data(), limits);
    frame.resize(n);
    return frame;
}

struct Unwrapped {
    Bytes body;
    // The byte stored behind the body: the checksum as read.
    std::uint8_t checksum;
    bdtp::Unwrapped result;
};

Unwrapped unwrapped(const Bytes& frame, const bdtp::FrameLimits& limits = bdtp::LINK_LIMITS,
                    bdtp::OddEscapes odd = bdtp::OddEscapes::AS_CHECKSUM) {
    // The extra byte keeps packet[0] valid for an empty frame. The buffer starts as zeros, so the
    // checksum reads as 0 when nothing was stored.
    Bytes packet(frame.size() + 1);
    Unwrapped u{{}, 0, bdtp::unwrap(frame.data(), frame.size(), packet.data(), limits, odd)};
    u.body.assign(packet.begin(), packet.begin() + static_cast<long>(u.result.length));
    // unwrap stores the checksum like a body byte but leaves it out of length, so it lies at index
    // length.
    u.checksum = packet[u.result.length];
    return u;
}

// Header and body apart, as the link layer frames them.
struct Example {
    std::uint8_t header;
    Bytes body;
    Bytes frame;
};

// The fourth entry has an escaped checksum: 0x37 + 0x01 + 0x60 + 0x60 + 0x01 + 0x6A is 0x163, and
// 0x63 negated is 0x9D, sent as 0x9A and 0x9D - 0x34 = 0x69. The third and fifth escape a header
// and a body byte, which each add a further 0x9A to the sum.
const Example EXAMPLES[] = {
    {0x42, {0x60, 0x60, 0x00}, {0x9B, 0x42, 0x60, 0x60, 0x00, 0xC7, 0x9C}},
    {0x82, {0x60, 0x60, 0x01, 0x04}, {0x9B, 0x82, 0x60, 0x60, 0x01, 0x04, 0x82, 0x9C}},
    {0x9A, {0x60, 0x60, 0x01, 0x01}, {0x9B, 0x9A, 0x00, 0x60, 0x60, 0x01, 0x01, 0xD3, 0x9C}},
    {0x01, {0x60, 0x60, 0x01, 0x6A}, {0x9B, 0x01, 0x60, 0x60, 0x01, 0x6A, 0x9A, 0x69, 0x9C}},
    {0x02,
     {0x60, 0x60, 0x02, 0x9C, 0x01},
     {0x9B, 0x02, 0x60, 0x60, 0x02, 0x9A, 0x02, 0x01, 0xCE, 0x9C}},
    {0x40, {0x60, 0x60, 0x01, 0x70}, {0x9B, 0x40, 0x60, 0x60, 0x01, 0x70, 0x58, 0x9C}},
    {0x00,
     {0x60, 0x60, 0x02, 0x06, 0x9C},
     {0x9B, 0x00, 0x60, 0x60, 0x02, 0x06, 0x9A, 0x02, 0xCB, 0x9C}},
};

TEST(Framing, WorkedExamplesWrapByteForByteAndUnwrapBack) {
    for (const Example& e : EXAMPLES) {
        EXPECT_EQ(e.frame, wrapped({e.header}, e.body)) << int(e.header);
        // The header is just the first byte framed: a caller may pass it in the body.
        Bytes whole = {e.header};
        whole.insert(whole.end(), e.body.begin(), e.body.end());
        EXPECT_EQ(e.frame, wrapped({}, whole));

        const Unwrapped u = unwrapped(e.frame);
        EXPECT_EQ(e.body, u.body);
        EXPECT_TRUE(u.result.complete && u.result.checksumOk && u.result.headerSeen);
        EXPECT_EQ(e.header, u.result.header);
    }
    // With no bytes the checksum is 0x37 negated, 0xC9.
    EXPECT_EQ((Bytes{0x9B, 0xC9, 0x9C}), wrapped({}, {})) << "an empty frame";
}

TEST(Framing, LimitsBoundTheFrameWithEveryEscape) {
    // Leader, header, 251 bytes, checksum and trailer make exactly 255, with nothing escaped.
    Bytes body(251, 0x01);
    EXPECT_EQ(255u, wrapped({0x01}, body).size());
    EXPECT_EQ(255u, bdtp::shortestFrame(body.data(), body.size()));
    // One byte to escape adds one to the length: 256.
    body[7] = 0x9D;
    EXPECT_EQ(256u, bdtp::shortestFrame(body.data(), body.size()));

    // wrap is called directly here, because wrapped would cut a refused buffer to nothing and the
    // marker byte with it.
    std::uint8_t frame[300];
    frame[0] = 0xEE;
    const std::uint8_t header = 0x01;
    EXPECT_EQ(0u, bdtp::wrap({&header, 1}, {body.data(), body.size()}, frame))
        << "one escape too many";
    EXPECT_EQ(0xEE, frame[0]) << "a refused frame leaves the buffer alone";

    // A link with other limits: 256 read, 516 written.
    const bdtp::FrameLimits wide{256, 516};
    const Bytes longer = wrapped({0x01}, body, wide);
    ASSERT_EQ(256u, longer.size());
    EXPECT_EQ(body, unwrapped(longer, wide).body);
    // Only the first 255 bytes are read, so the trailer, byte 256, is never reached.
    EXPECT_FALSE(unwrapped(longer).result.complete) << "longer than this link reads";
    // Two bytes for each of the 255, plus leader, header, checksum 0xFD and trailer: 514.
    const Bytes allEscaped(255, 0x9B);
    EXPECT_EQ(514u, wrapped({0x01}, allEscaped, wide).size());

    // Every byte and the checksum (0x9D) escaped: 34 bytes, refused in 33.
    Bytes worst(10, 0x9D);
    // 15 bytes take 30, leader and trailer 2 and the escaped checksum 2. In 33 bytes it is the
    // checksum's escape alone that no longer fits.
    worst.insert(worst.end(), {0x9C, 0x9A, 0x9A, 0x9A, 0x9A});
    EXPECT_EQ(34u, wrapped({}, worst, {34, 34}).size());
    Bytes tight(33, 0xEE);
    EXPECT_EQ(0u, bdtp::wrap({nullptr, 0}, {worst.data(), worst.size()}, tight.data(), {33, 33}));
    EXPECT_EQ(Bytes(33, 0xEE), tight) << "a refused frame leaves the buffer alone";
}

TEST(Framing, UnwrapRestartsAtALeaderAndStopsAtTheTrailer) {
    const Bytes poll = EXAMPLES[0].frame;
    struct Case {
        const char* what;
        Bytes frame;
        bool complete;
        bool checksumOk;
    };
    Bytes restarted = {0x11, 0x9B, 0x01, 0x60};
    restarted.insert(restarted.end(), poll.begin(), poll.end());
    Bytes trailing = poll;
    trailing.insert(trailing.end(), {0x9B, 0x01, 0x9C});
    Bytes corrupted = poll;
    corrupted[3] = 0x61;
    // In the last case the byte behind the leader is taken as the header, whatever its value, so
    // 0x9C does not count as a trailer.
    const Case cases[] = {
        {"noise and a broken frame before the leader", restarted, true, true},
        {"bytes after the trailer", trailing, true, true},
        {"corrupted body byte", corrupted, true, false},
        {"no trailer", Bytes(poll.begin(), poll.end() - 1), false, false},
        {"escape as the last byte", {0x9B, 0x42, 0x60, 0x9A}, false, false},
        {"escaped header out of range", {0x9B, 0x9A, 0x07, 0x60, 0x60, 0x00, 0x9C}, false, false},
        {"leader and trailer only", {0x9B, 0x9C}, false, false},
    };
    for (const Case& c : cases) {
        const Unwrapped u = unwrapped(c.frame);
        EXPECT_EQ(c.complete, u.result.complete) << c.what;
        // For an incomplete frame the expected checksumOk is only a filler and is not compared.
        if (c.complete) {
            EXPECT_EQ(c.checksumOk, u.result.checksumOk) << c.what;
        }
        if (c.complete && c.checksumOk) {
            EXPECT_EQ(EXAMPLES[0].body, u.body) << c.what;
        }
    }
}

TEST(Framing, OddEscapePairsAreReadAsTheCallerSays) {
    using bdtp::OddEscapes;
    struct Case {
        const char* what;
        Bytes frame;
        OddEscapes odd;
        bool complete;
        std::uint8_t header;
        Bytes body;
        std::uint8_t checksum;
    };
    const Bytes escapedChecksum = {0x9B, 0x00, 0x60, 0x60, 0x01, 0x6B, 0x9A, 0x69, 0x9C};
    const Bytes oddBodyPair = {0x9B, 0x40, 0x9A, 0x10, 0x45, 0x9C};
    const Bytes oddHeaderPair = {0x9B, 0x9A, 0x10, 0x60, 0x25, 0x9C};
    // The pair 0x9A 0x10 gives 0x10 + 0x34 = 0x44 as a checksum and 0x10 + 0x9A = 0xAA as an
    // offset. For the escaped checksum, 0x69 + 0x9A wraps round to 0x03. Where complete is false,
    // header, body and checksum are not compared.
    const Case cases[] = {
        {"escaped checksum",
         escapedChecksum,
         OddEscapes::AS_CHECKSUM,
         true,
         0x00,
         {0x60, 0x60, 0x01, 0x6B},
         0x9D},
        {"escaped checksum",
         escapedChecksum,
         OddEscapes::AS_OFFSET,
         true,
         0x00,
         {0x60, 0x60, 0x01, 0x6B},
         0x03},
        {"odd pair in the body", oddBodyPair, OddEscapes::AS_CHECKSUM, true, 0x40, {0x44}, 0x45},
        {"odd pair in the body", oddBodyPair, OddEscapes::AS_OFFSET, true, 0x40, {0xAA}, 0x45},
        {"odd pair as the header", oddHeaderPair, OddEscapes::AS_CHECKSUM, false, 0, {}, 0},
        {"odd pair as the header", oddHeaderPair, OddEscapes::AS_OFFSET, true, 0xAA, {0x60}, 0x25},
    };
    for (const Case& c : cases) {
        const Unwrapped u = unwrapped(c.frame, bdtp::LINK_LIMITS, c.odd);
        const std::string what =
            std::string(c.what) + (c.odd == OddEscapes::AS_OFFSET ? ", as offset" : "");
        EXPECT_TRUE(u.result.trailerSeen) << what;
        EXPECT_EQ(c.complete, u.result.complete) << what;
        if (c.complete) {
            // A pair adds x + 2 * 0x9A to the sum under both readings, so only the stored byte
            // differs.
            EXPECT_TRUE(u.result.checksumOk) << what << ": the sum is the same either way";
            EXPECT_EQ(c.header, u.result.header) << what;
            EXPECT_EQ(c.body, u.body) << what;
            EXPECT_EQ(c.checksum, u.checksum) << what;
        }
    }
    for (OddEscapes odd : {OddEscapes::AS_CHECKSUM, OddEscapes::AS_OFFSET}) {
        const Unwrapped cut = unwrapped({0x9B, 0x40, 0x9A, 0x9C}, bdtp::LINK_LIMITS, odd);
        EXPECT_FALSE(cut.result.trailerSeen) << "the trailer is the second byte of an escape pair";
        EXPECT_FALSE(cut.result.complete);
    }
}

TEST(Framing, EveryByteValueRoundTripsAtEveryAlignment) {
    Bytes body;
    // The step 7 is odd, so the 250 values are all different; 0x9A falls at index 38, 0x9B at 75
    // and 0x9C at 148.
    for (int i = 0; i < 250; ++i) body.push_back(static_cast<std::uint8_t>(i * 7 + 0x90));
    for (std::size_t start = 0; start < 64; ++start) {
        // Moving the 100-byte window by one shifts the bytes to escape against the words that wrap
        // and unwrap copy, so runs end at different places in a word.
        const Bytes part(body.begin() + static_cast<long>(start),
                         body.begin() + static_cast<long>(start) + 100);
        const Bytes frame = wrapped({0x05}, part, {512, 512});
        ASSERT_FALSE(frame.empty());
        // Between the first and last byte neither marker may appear: an escaped byte travels as 0
        // to 3, an escaped checksum as 0x66 to 0x69. A reader can therefore restart at any leader.
        for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
            EXPECT_NE(bdtp::LEADER, frame[i]);
            EXPECT_NE(bdtp::TRAILER, frame[i]);
        }
        const Unwrapped u = unwrapped(frame, {512, 512});
        EXPECT_TRUE(u.result.complete && u.result.checksumOk);
        EXPECT_EQ(part, u.body) << start;
    }
}

}  // namespace
