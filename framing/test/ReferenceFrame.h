#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "framing/BdtpFrame.h"

// The frame written the plainest way: find the next byte that needs
// attention, copy the run before it, sum as you go. The yardstick the
// framing's speed is measured against, and the oracle its bytes and results
// are compared with. Unlike bdtp::wrap it may leave part of a frame behind
// when it refuses one.
namespace reference {

using bdtp::Bytes;
using bdtp::ESCAPE;
using bdtp::FrameLimits;
using bdtp::LEADER;
using bdtp::needsEscape;
using bdtp::OddEscapes;
using bdtp::TRAILER;
using bdtp::Unwrapped;

inline std::size_t wrap(Bytes head, Bytes body, std::uint8_t* frame, const FrameLimits& limits = bdtp::LINK_LIMITS) {
    if (3 + head.size + body.size > limits.write) return 0;
    std::size_t out = 0;
    frame[out++] = LEADER;
    auto sum = static_cast<std::uint8_t>(LEADER + TRAILER);
    for (const Bytes& part : {head, body}) {
        for (std::size_t i = 0; i < part.size;) {
            std::size_t j = i;
            while (j < part.size && !needsEscape(part.data[j])) sum = static_cast<std::uint8_t>(sum + part.data[j++]);
            if (out + (j - i) > limits.write) return 0;
            if (j > i) std::memcpy(frame + out, part.data + i, j - i);
            out += j - i;
            if (j == part.size) break;
            if (out + 2 > limits.write) return 0;
            frame[out++] = ESCAPE;
            frame[out++] = static_cast<std::uint8_t>(part.data[j] - ESCAPE);
            sum = static_cast<std::uint8_t>(sum + part.data[j] + ESCAPE);
            i = j + 1;
        }
    }
    const std::uint8_t k = static_cast<std::uint8_t>(-sum);
    if (out + (needsEscape(k) ? 3 : 2) > limits.write) return 0;
    if (needsEscape(k)) frame[out++] = ESCAPE;
    frame[out++] = needsEscape(k) ? static_cast<std::uint8_t>(k - 0x34) : k;
    frame[out++] = TRAILER;
    return out;
}

inline Unwrapped unwrap(const std::uint8_t* frame, std::size_t length, std::uint8_t* packet,
                        const FrameLimits& limits = bdtp::LINK_LIMITS, OddEscapes odd = OddEscapes::AS_CHECKSUM) {
    const bool anyOffset = odd == OddEscapes::AS_OFFSET;
    length = std::min(length, limits.read);
    Unwrapped r;
    std::uint8_t sum = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < length;) {
        // Escape, leader and trailer; 0x9D is taken as it is.
        std::size_t j = i;
        while (j < length && static_cast<std::uint8_t>(frame[j] - ESCAPE) > 2) sum = static_cast<std::uint8_t>(sum + frame[j++]);
        if (j > i) std::memcpy(packet + out, frame + i, j - i);
        out += j - i;
        if (j == length) break;
        const std::uint8_t b = frame[j];
        if (b == TRAILER) {
            sum = static_cast<std::uint8_t>(sum + TRAILER);
            r.trailerSeen = true;
            break;
        }
        if (b == ESCAPE) {
            if (j + 1 == length) break;
            const std::uint8_t x = frame[j + 1];
            packet[out++] = static_cast<std::uint8_t>(x <= 3 || anyOffset ? ESCAPE + x : x + 0x34);
            sum = static_cast<std::uint8_t>(sum + ESCAPE + x + ESCAPE);
            i = j + 2;
            continue;
        }
        // A leader: the frame starts again, its header behind it.
        sum = LEADER;
        out = 0;
        r.headerSeen = false;
        if (j + 1 == length) break;
        i = j + 2;
        std::uint8_t h = frame[j + 1];
        if (h == ESCAPE) {
            if (j + 2 == length) break;
            const std::uint8_t y = frame[j + 2];
            sum = static_cast<std::uint8_t>(sum + ESCAPE);
            i = j + 3;
            if (y > 3 && !anyOffset) continue;
            h = static_cast<std::uint8_t>(ESCAPE + y);
        }
        r.header = h;
        r.headerSeen = true;
        sum = static_cast<std::uint8_t>(sum + h);
    }
    // The last byte stored is the checksum.
    r.complete = r.headerSeen && r.trailerSeen && out >= 1;
    r.length = out >= 1 ? out - 1 : 0;
    r.checksumOk = sum == 0;
    return r;
}

}  // namespace reference
