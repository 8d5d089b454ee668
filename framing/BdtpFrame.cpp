#include "framing/BdtpFrame.h"

#include <algorithm>
#include <cstring>

namespace bdtp {

namespace {

// LEADER + TRAILER modulo 256: where every checksum starts.
constexpr std::uint8_t SEED = 0x37;

struct Tally {
    std::uint8_t sum = 0;
    // Bytes 0x9A to 0x9D.
    std::size_t special = 0;
};

Tally tally(const std::uint8_t* p, std::size_t n) {
    Tally t;
    // Byte-wide counters, so that a vector unit takes many bytes a step, over
    // at most 255 bytes, so that they never overflow. Without a vector unit
    // (the board) the loop is unrolled and each count is a carry.
    while (n > 0) {
        const std::size_t m = std::min<std::size_t>(n, 255);
        std::uint8_t sum = 0;
        std::uint8_t special = 0;
#pragma GCC unroll 4
        for (std::size_t i = 0; i < m; ++i) {
            sum = static_cast<std::uint8_t>(sum + p[i]);
            special = static_cast<std::uint8_t>(
                special + ((static_cast<std::uint8_t>(p[i] - ESCAPE) >> 2) == 0));
        }
        t.sum = static_cast<std::uint8_t>(t.sum + sum);
        t.special += special;
        p += m;
        n -= m;
    }
    return t;
}

// Runs of bytes with nothing to escape go a machine word at a time (4 bytes
// on the board, 8 on the host).
using Word = std::uintptr_t;
constexpr std::size_t W = sizeof(Word);
constexpr Word ONES = ~Word(0) / 0xFF;
constexpr Word HIGH = ONES * 0x80;
constexpr Word LOW7 = ONES * 0x7F;
constexpr Word EVEN = ~Word(0) / 0xFFFF * 0xFF;

Word load(const std::uint8_t* p) {
    Word w;
    std::memcpy(&w, p, W);
    return w;
}

void store(std::uint8_t* p, Word w) {
    std::memcpy(p, &w, W);
}

// Whether a byte of w lies from 0x9A to 0x9D.
bool anySpecial(Word w) {
    // Each byte less 0x9A, without a borrow from the next: 0 to 3 for those.
    const Word v = ((w & LOW7) + ONES * 0x66) ^ (w & HIGH);
    // A byte whose upper six bits are 0.
    const Word y = v & (ONES * 0xFC);
    return ((y - ONES) & ~y & HIGH) != 0;
}

// The sum of the bytes of w, in its lowest byte.
unsigned byteSum(Word w) {
    w = (w & EVEN) + ((w >> 8) & EVEN);
    for (std::size_t shift = W * 4; shift >= 16; shift /= 2) w += w >> shift;
    return static_cast<unsigned>(w);
}

// Writes bytes escaped and adds what they put in the frame to sum (in its
// lowest byte).
std::uint8_t* putEscaped(Bytes bytes, std::uint8_t* out, unsigned& sum) {
    const std::uint8_t* p = bytes.data;
    const std::size_t n = bytes.size;
    unsigned s = sum;
    // At the start and after each byte escaped, the bytes are tried a word
    // at a time; from the word that ends the run to the next byte to escape,
    // one by one.
    bool byWords = true;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = p[i];
        if (needsEscape(b)) {
            out[0] = ESCAPE;
            out[1] = static_cast<std::uint8_t>(b - ESCAPE);
            out += 2;
            s += b + ESCAPE;
            ++i;
            byWords = true;
        } else if (byWords) {
            for (; n - i >= W; i += W, out += W) {
                const Word w = load(p + i);
                if (anySpecial(w)) break;
                store(out, w);
                s += byteSum(w);
            }
            byWords = false;
        } else {
            *out++ = b;
            s += b;
            ++i;
        }
    }
    sum = s;
    return out;
}

// Anything but escape, leader and trailer: 0x9D never stands unescaped in a
// frame of ours and is taken as it is.
bool plainInFrame(std::uint8_t b) {
    return static_cast<std::uint8_t>(b - ESCAPE) > 2;
}

// Leader, checksum K and trailer around the bytes written from frame + 1 to out.
std::size_t closeFrame(std::uint8_t* frame, std::uint8_t* out, std::uint8_t k) {
    frame[0] = LEADER;
    if (needsEscape(k)) {
        *out++ = ESCAPE;
        *out++ = static_cast<std::uint8_t>(k - 0x34);
    } else {
        *out++ = k;
    }
    *out++ = TRAILER;
    return static_cast<std::size_t>(out - frame);
}

}  // namespace

std::size_t wrap(Bytes head, Bytes body, std::uint8_t* frame, const FrameLimits& limits) {
    // Leader, checksum and trailer around the bytes, before any escape.
    const std::size_t plain = 3 + head.size + body.size;
    if (plain > limits.write) return 0;
    std::uint8_t* out = frame + 1;
    // Unless the frame fits even with every byte and its checksum escaped,
    // the bytes to escape are counted first, so that a frame refused leaves
    // the buffer as it was, and a frame with none is copied whole.
    if (plain + head.size + body.size + 1 > limits.write) {
        const Tally h = tally(head.data, head.size);
        const Tally b = tally(body.data, body.size);
        const std::size_t special = h.special + b.special;
        const std::uint8_t k =
            static_cast<std::uint8_t>(-(SEED + h.sum + b.sum + ESCAPE * special));
        if (plain + special + (needsEscape(k) ? 1 : 0) > limits.write) return 0;
        if (special == 0) {
            if (head.size > 0) std::memcpy(out, head.data, head.size);
            if (body.size > 0) std::memcpy(out + head.size, body.data, body.size);
            return closeFrame(frame, out + head.size + body.size, k);
        }
    }
    unsigned sum = SEED;
    out = putEscaped(head, out, sum);
    out = putEscaped(body, out, sum);
    return closeFrame(frame, out, static_cast<std::uint8_t>(-sum));
}

std::size_t shortestFrame(const std::uint8_t* body, std::size_t length) {
    return 4 + length + tally(body, length).special;
}

Unwrapped unwrap(const std::uint8_t* frame, std::size_t length, std::uint8_t* packet,
                 const FrameLimits& limits, OddEscapes odd) {
    const bool asOffset = odd == OddEscapes::AS_OFFSET;
    // What an escape pair 0x9A x with x above 3 stands for: x + oddBias.
    const unsigned oddBias = asOffset ? ESCAPE : 0x34;
    length = std::min(length, limits.read);
    Unwrapped result;
    std::uint8_t header = 0;
    bool headerSeen = false;
    unsigned sum = 0;
    std::size_t out = 0;
    std::size_t i = 0;
    // At the start and after each escape pair or leader, plain bytes are
    // tried a word at a time; from the word that ends the run to the next
    // escape pair, one by one.
    bool byWords = true;
    // Every byte stored uses at least one byte read, so out never passes i.
    while (i < length) {
        const std::uint8_t b = frame[i];
        if (plainInFrame(b)) {
            if (byWords) {
                for (; length - i >= W; i += W, out += W) {
                    const Word w = load(frame + i);
                    if (anySpecial(w)) break;
                    store(packet + out, w);
                    sum += byteSum(w);
                }
                byWords = false;
                continue;
            }
            packet[out++] = b;
            sum += b;
            ++i;
            continue;
        }
        byWords = true;
        if (b == ESCAPE) {
            if (i + 1 == length) break;
            // This pair and any that follow it.
            do {
                const std::uint8_t x = frame[i + 1];
                // Its value in the sum: x + 0x9A and a further 0x9A.
                sum += x + 2 * ESCAPE;
                packet[out++] = static_cast<std::uint8_t>(x + (x <= 3 ? ESCAPE : oddBias));
                i += 2;
            } while (i + 1 < length && frame[i] == ESCAPE);
        } else if (b == LEADER) {
            sum = LEADER;
            out = 0;
            headerSeen = false;
            if (i + 1 == length) break;
            if (frame[i + 1] == ESCAPE) {
                if (i + 2 == length) break;
                const std::uint8_t y = frame[i + 2];
                sum += ESCAPE;
                if (y <= 3 || asOffset) {
                    header = static_cast<std::uint8_t>(ESCAPE + y);
                    sum += header;
                    headerSeen = true;
                }
                i += 3;
            } else {
                header = frame[i + 1];
                sum += header;
                headerSeen = true;
                i += 2;
            }
        } else {
            sum += TRAILER;
            result.trailerSeen = true;
            break;
        }
    }
    result.header = header;
    result.headerSeen = headerSeen;
    // The last byte stored is the checksum.
    result.complete = headerSeen && result.trailerSeen && out >= 1;
    result.length = out >= 1 ? out - 1 : 0;
    result.checksumOk = static_cast<std::uint8_t>(sum) == 0;
    return result;
}

}  // namespace bdtp
