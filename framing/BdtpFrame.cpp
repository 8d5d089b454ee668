#include "framing/BdtpFrame.h"

#include <algorithm>
#include <cstring>

namespace bdtp {

namespace {

// The search for a byte to escape looks at blocks of a fixed size with no
// early exit inside a block, so that the compiler can use vector
// instructions; a smaller block would be unrolled instead.
constexpr std::size_t BLOCK = 32;

// LEADER + TRAILER modulo 256: where every checksum starts.
constexpr std::uint8_t SEED = 0x37;

struct Tally {
    std::uint8_t sum = 0;
    // Bytes 0x9A to 0x9D.
    std::size_t special = 0;
};

void tally(const std::uint8_t* p, std::size_t n, Tally& t) {
    // Up to 255 bytes at a time, so that byte-wide counters never overflow.
    while (n > 0) {
        const std::size_t m = std::min<std::size_t>(n, 255);
        std::uint8_t sum = 0;
        std::uint8_t special = 0;
        for (std::size_t i = 0; i < m; ++i) {
            sum = static_cast<std::uint8_t>(sum + p[i]);
            special = static_cast<std::uint8_t>(special + (needsEscape(p[i]) ? 1 : 0));
        }
        t.sum = static_cast<std::uint8_t>(t.sum + sum);
        t.special += special;
        p += m;
        n -= m;
    }
}

// The number of leading bytes that travel as they are.
std::size_t plainRun(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        std::uint8_t special = 0;
        for (std::size_t k = 0; k < BLOCK; ++k) special = static_cast<std::uint8_t>(special | needsEscape(p[i + k]));
        if (special != 0) break;
    }
    while (i < n && !needsEscape(p[i])) ++i;
    return i;
}

std::uint8_t* putEscaped(Bytes bytes, std::uint8_t* out) {
    const std::uint8_t* p = bytes.data;
    std::size_t n = bytes.size;
    while (n > 0) {
        const std::size_t run = plainRun(p, n);
        std::memcpy(out, p, run);
        out += run;
        p += run;
        n -= run;
        if (n == 0) break;
        *out++ = ESCAPE;
        *out++ = static_cast<std::uint8_t>(*p++ - ESCAPE);
        --n;
    }
    return out;
}

}  // namespace

std::size_t wrap(Bytes head, Bytes body, std::uint8_t* frame, const FrameLimits& limits) {
    // Leader, checksum and trailer around the bytes, before any escape.
    const std::size_t plain = 3 + head.size + body.size;
    if (plain > limits.write) return 0;
    Tally t;
    tally(head.data, head.size, t);
    tally(body.data, body.size, t);
    const std::uint8_t k = static_cast<std::uint8_t>(-(SEED + t.sum + ESCAPE * t.special));
    if (plain + t.special + (needsEscape(k) ? 1 : 0) > limits.write) return 0;

    std::uint8_t* out = frame;
    *out++ = LEADER;
    for (const Bytes& part : {head, body}) {
        if (part.size == 0) continue;
        if (t.special == 0) {
            std::memcpy(out, part.data, part.size);
            out += part.size;
        } else {
            out = putEscaped(part, out);
        }
    }
    if (needsEscape(k)) {
        *out++ = ESCAPE;
        *out++ = static_cast<std::uint8_t>(k - 0x34);
    } else {
        *out++ = k;
    }
    *out++ = TRAILER;
    return static_cast<std::size_t>(out - frame);
}

std::size_t shortestFrame(const std::uint8_t* body, std::size_t length) {
    Tally t;
    tally(body, length, t);
    return 4 + length + t.special;
}

Unwrapped unwrap(const std::uint8_t* frame, std::size_t length, std::uint8_t* packet, const FrameLimits& limits,
                 OddEscapes odd) {
    const bool anyOffset = odd == OddEscapes::AS_OFFSET;
    length = std::min(length, limits.read);
    Unwrapped result;
    // The usual frame: leader, plain header and body, checksum, trailer, and
    // nothing else to escape or restart.
    Tally whole;
    tally(frame, length, whole);
    if (length >= 4 && whole.special == 2 && frame[0] == LEADER && frame[length - 1] == TRAILER) {
        result.header = frame[1];
        result.headerSeen = true;
        result.trailerSeen = true;
        result.complete = true;
        result.length = length - 4;
        result.checksumOk = whole.sum == 0;
        std::memcpy(packet, frame + 2, length - 3);
        return result;
    }
    std::uint8_t sum = 0;
    std::size_t out = 0;
    std::size_t i = 0;
    // Every byte stored uses at least one byte read, so out never passes i.
    while (i < length) {
        const std::size_t run = plainRun(frame + i, length - i);
        if (run > 0) {
            std::memcpy(packet + out, frame + i, run);
            Tally t;
            tally(frame + i, run, t);
            sum = static_cast<std::uint8_t>(sum + t.sum);
            out += run;
            i += run;
            if (i == length) break;
        }
        const std::uint8_t b = frame[i];
        if (b == ESCAPE) {
            if (i + 1 == length) break;
            const std::uint8_t x = frame[i + 1];
            packet[out++] = static_cast<std::uint8_t>(x <= 3 || anyOffset ? ESCAPE + x : x + 0x34);
            sum = static_cast<std::uint8_t>(sum + ESCAPE + x + ESCAPE);
            i += 2;
        } else if (b == LEADER) {
            sum = LEADER;
            out = 0;
            result.headerSeen = false;
            if (i + 1 == length) break;
            if (frame[i + 1] == ESCAPE) {
                if (i + 2 == length) break;
                const std::uint8_t y = frame[i + 2];
                sum = static_cast<std::uint8_t>(sum + ESCAPE);
                if (y <= 3 || anyOffset) {
                    result.header = static_cast<std::uint8_t>(ESCAPE + y);
                    sum = static_cast<std::uint8_t>(sum + result.header);
                    result.headerSeen = true;
                }
                i += 3;
            } else {
                result.header = frame[i + 1];
                sum = static_cast<std::uint8_t>(sum + result.header);
                result.headerSeen = true;
                i += 2;
            }
        } else if (b == TRAILER) {
            sum = static_cast<std::uint8_t>(sum + TRAILER);
            result.trailerSeen = true;
            break;
        } else {
            // 0x9D never stands unescaped in a frame of ours; taken as it is.
            packet[out++] = b;
            sum = static_cast<std::uint8_t>(sum + b);
            ++i;
        }
    }
    // The last byte stored is the checksum.
    result.complete = result.headerSeen && result.trailerSeen && out >= 1;
    result.length = out >= 1 ? out - 1 : 0;
    result.checksumOk = sum == 0;
    return result;
}

}  // namespace bdtp
