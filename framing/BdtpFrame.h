#pragma once

#include <cstddef>
#include <cstdint>

// The BDTP frame as pure functions over the caller's buffers: no device, no
// log, no allocation. Both ends of every data link frame through them, each
// with its own frame-size limits.
//
// Frame: leader 0x9B, the header and body bytes, checksum, trailer 0x9C.
// Header and body bytes 0x9A to 0x9D travel as 0x9A and v - 0x9A; a checksum
// in that range as 0x9A and K - 0x34. The checksum makes leader, header,
// body, an extra 0x9A per escaped byte, checksum and trailer sum to 0
// modulo 256.
namespace bdtp {

constexpr std::uint8_t LEADER = 0x9B;
constexpr std::uint8_t TRAILER = 0x9C;
constexpr std::uint8_t ESCAPE = 0x9A;

constexpr bool needsEscape(std::uint8_t b) {
    return static_cast<std::uint8_t>(b - ESCAPE) < 4;
}

// The longest frames, leader to trailer with every escape, that one end of a
// link reads and writes.
struct FrameLimits {
    std::size_t read;
    std::size_t write;
};

// The unit's data links: 255 bytes each way.
constexpr FrameLimits LINK_LIMITS{255, 255};

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
};

// Frames head then body into frame, which has room for limits.write bytes.
// Returns the frame's length, or 0 with frame untouched when the frame
// would be longer than limits.write. An empty head and body make 9B C9 9C.
std::size_t wrap(Bytes head, Bytes body, std::uint8_t* frame,
                 const FrameLimits& limits = LINK_LIMITS);

// The length of the shortest frame that can carry body: behind a one-byte
// header and with a checksum that both travel unescaped.
std::size_t shortestFrame(const std::uint8_t* body, std::size_t length);

// How unwrap reads an escape pair 0x9A x with x above 3. No sender escapes a
// header or body byte that way: only the escaped checksum makes such a pair.
enum class OddEscapes {
    // As the checksum it stands for, x + 0x34 (its value in the sum); right
    // after the leader it leaves the frame without a header. The link layer's
    // reading.
    AS_CHECKSUM,
    // As every other pair, x + 0x9A, the header's included. The device-link
    // library's reading.
    AS_OFFSET,
};

struct Unwrapped {
    // Body bytes written, the checksum not counted.
    std::size_t length = 0;
    // The header after the last leader, when headerSeen.
    std::uint8_t header = 0;
    bool headerSeen = false;
    // The trailer came as a byte of its own, not as the second byte of an
    // escape pair.
    bool trailerSeen = false;
    // Leader, header, at least a checksum, and the trailer came.
    bool complete = false;
    // Everything from the last leader to the trailer sums to 0.
    bool checksumOk = false;
};

// Checks the raw frame (at most limits.read of its bytes) and writes its
// unescaped body into packet, which has room for as many bytes as are read
// (two fewer when the frame starts with its leader). A leader restarts the
// frame; bytes after the trailer are not looked at. An escape pair 0x9A x
// with x above 3 is read as odd says.
Unwrapped unwrap(const std::uint8_t* frame, std::size_t length, std::uint8_t* packet,
                 const FrameLimits& limits = LINK_LIMITS, OddEscapes odd = OddEscapes::AS_CHECKSUM);

}  // namespace bdtp
