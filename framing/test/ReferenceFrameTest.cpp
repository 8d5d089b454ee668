#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framing/BdtpFrame.h"
#include "sim/fixtures/framing/ReferenceFrame.h"

// The framing against the plainest way of writing it, over many random
// packets and frames, at every alignment and with every kind of damage.
namespace {

using Bytes = std::vector<std::uint8_t>;

const bdtp::FrameLimits LIMITS[] = {bdtp::LINK_LIMITS, {256, 516}, {600, 600}, {20, 24}, {0, 3}};

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}

    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
    }

    // Bytes from 0x9A to 0x9D one time in `oneIn` (never when 0), any other
    // byte else.
    Bytes bytes(std::size_t n, std::size_t oneIn) {
        Bytes b(n);
        for (std::uint8_t& x : b) {
            x = oneIn != 0 && below(oneIn) == 0 ? static_cast<std::uint8_t>(0x9A + below(4))
                                                : static_cast<std::uint8_t>(below(256));
        }
        return b;
    }

    std::size_t density() {
        static const std::size_t ONE_IN[] = {0, 64, 8, 2, 1};
        return ONE_IN[below(5)];
    }

private:
    std::mt19937 engine_;
};

// Bytes placed `offset` bytes into a buffer of their own, so that every
// alignment is tried and a read past their end is caught by the sanitizer.
struct Placed {
    Bytes buffer;
    std::size_t offset;
    bdtp::Bytes view() const { return {buffer.data() + offset, buffer.size() - offset}; }
};

Placed place(const Bytes& bytes, std::size_t offset) {
    Bytes buffer(offset, 0x55);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return {buffer, offset};
}

TEST(FramingAgainstReference, WrapsEveryPacketTheSameAndRefusesWithoutTouchingTheFrame) {
    Random random(7);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t oneIn = random.density();
        const Placed head = place(random.bytes(random.below(3), oneIn), random.below(8));
        const Placed body = place(random.bytes(random.below(300), oneIn), random.below(8));
        // The link's limits and others, or just room for the frame, one byte
        // less or one more.
        bdtp::FrameLimits limits = LIMITS[random.below(std::size(LIMITS))];
        if (random.below(2) == 0) {
            Bytes unlimited(700);
            limits.write = reference::wrap(head.view(), body.view(), unlimited.data(), {700, 700}) -
                           1 + random.below(3);
        }

        // Exactly the room the limit asks for, so that a write past it is caught.
        Bytes expected(limits.write, 0xEE);
        const std::size_t n = reference::wrap(head.view(), body.view(), expected.data(), limits);
        Bytes frame(limits.write, 0xEE);
        const std::size_t got = bdtp::wrap(head.view(), body.view(), frame.data(), limits);
        ASSERT_EQ(n, got) << "round " << round;
        if (n == 0) {
            ASSERT_EQ(Bytes(limits.write, 0xEE), frame)
                << "round " << round << ": refused, left alone";
        } else {
            ASSERT_EQ(expected, frame) << "round " << round << ": the frame and nothing behind it";
        }
        const bdtp::Bytes b = body.view();
        ASSERT_EQ(
            4 + b.size +
                static_cast<std::size_t>(std::count_if(b.data, b.data + b.size, bdtp::needsEscape)),
            bdtp::shortestFrame(b.data, b.size))
            << "round " << round;
    }
}

// A frame as it may come off a link: whole, or damaged in one of the ways a
// link damages frames.
Bytes linkFrame(Random& random) {
    const std::uint8_t header = static_cast<std::uint8_t>(random.below(256));
    const Bytes body = random.bytes(random.below(300), random.density());
    Bytes frame(700);
    frame.resize(
        reference::wrap({&header, 1}, {body.data(), body.size()}, frame.data(), {700, 700}));
    switch (random.below(9)) {
        case 0:
            break;
        case 1:  // a damaged byte, the checksum's included
            frame[1 + random.below(frame.size() - 2)] ^=
                static_cast<std::uint8_t>(1 + random.below(255));
            break;
        case 2:  // cut short, often in an escape pair
            frame.resize(random.below(frame.size()));
            break;
        case 3:  // noise, a broken frame or a whole one in front
            frame.insert(frame.begin(), {0x11, 0x9B, 0x01, 0x9A});
            break;
        case 4:  // bytes after the trailer
            frame.insert(frame.end(), {0x9B, 0x01, 0x9C, 0x42});
            break;
        case 5:  // an escape eaten by the trailer
            frame.insert(frame.end() - 1, 0x9A);
            break;
        case 6:  // odd escape pairs, in the header too
            frame.insert(frame.begin() + 1 + static_cast<long>(random.below(frame.size() - 1)),
                         {0x9A, static_cast<std::uint8_t>(4 + random.below(252))});
            break;
        default:  // anything, mostly the bytes that steer the reading
            frame = random.bytes(random.below(300), 2);
            break;
    }
    return frame;
}

TEST(FramingAgainstReference, UnwrapsEveryFrameTheSame) {
    Random random(11);
    for (int round = 0; round < 20000; ++round) {
        const Placed frame = place(linkFrame(random), random.below(8));
        const bdtp::Bytes raw = frame.view();
        bdtp::FrameLimits limits = LIMITS[random.below(std::size(LIMITS))];
        if (random.below(2) == 0)
            limits.read = raw.size - std::min<std::size_t>(raw.size, 1) + random.below(3);
        const bdtp::OddEscapes odd =
            random.below(2) == 0 ? bdtp::OddEscapes::AS_CHECKSUM : bdtp::OddEscapes::AS_OFFSET;
        // The room the interface promises: a byte for every byte read, two
        // fewer when the frame starts with its leader.
        std::size_t room = std::min(raw.size, limits.read);
        if (room > 0 && raw.data[0] == bdtp::LEADER) room -= std::min<std::size_t>(room, 2);

        Bytes expected(room, 0xEE);
        const bdtp::Unwrapped e =
            reference::unwrap(raw.data, raw.size, expected.data(), limits, odd);
        Bytes packet(room, 0xEE);
        const bdtp::Unwrapped u = bdtp::unwrap(raw.data, raw.size, packet.data(), limits, odd);
        const auto fields = [](const bdtp::Unwrapped& r) {
            return std::vector<std::size_t>{r.length,      r.header,   r.headerSeen,
                                            r.trailerSeen, r.complete, r.checksumOk};
        };
        ASSERT_EQ(fields(e), fields(u)) << "round " << round;
        ASSERT_EQ(expected, packet) << "round " << round;
    }
}

}  // namespace
