/*
 * Converts between a header with its body and the escaped, checksummed bytes on the cable. The two
 * directions mirror each other: whatever encode() adds to the sum, decode() adds again, and a good
 * frame totals zero modulo 256.
 */
#include "sim/board/PeerFrame.h"

namespace sim::peer {

namespace {
bool special(std::uint8_t b) {
    return b >= 0x9A && b <= 0x9D;
}
}  // namespace

Bytes encode(std::uint8_t header, const Bytes& body) {
    Bytes logical{header};
    logical.insert(logical.end(), body.begin(), body.end());
    Bytes out{0x9B};
    // The sum includes leader and trailer. For pollFrame(1) it is 0x137 + 0x41 + 0x60 + 0x60 =
    // 0x238, so the checksum is 0xC8.
    unsigned sum = 0x9B + 0x9C;
    for (std::uint8_t b : logical) {
        sum += b;
        if (special(b)) {
            sum += 0x9A;
            out.push_back(0x9A);
            out.push_back(static_cast<std::uint8_t>(b - 0x9A));
        } else {
            out.push_back(b);
        }
    }
    auto k = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    // An escaped checksum becomes 0x66 to 0x69, apart from the 0 to 3 of escaped data, and its
    // escape byte is not summed.
    if (special(k)) {
        out.push_back(0x9A);
        out.push_back(static_cast<std::uint8_t>(k - 0x34));
    } else {
        out.push_back(k);
    }
    out.push_back(0x9C);
    return out;
}

Bytes pollFrame(std::uint8_t sequence) {
    return encode(POLL | sequence, {0x60, 0x60, 0x00});
}

Bytes ackFrame(std::uint8_t sequence, std::uint8_t code) {
    return encode(static_cast<std::uint8_t>(ACK | sequence), {0x60, 0x60, 0x01, code});
}

std::optional<Frame> decode(const Bytes& raw) {
    if (raw.size() < 4 || raw.front() != 0x9B || raw.back() != 0x9C) return std::nullopt;
    Bytes logical;
    unsigned sum = 0x9B + 0x9C;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        std::uint8_t b = raw[i];
        // The bound keeps the trailer from being consumed as an escaped value.
        if (b == 0x9A && i + 2 < raw.size()) {
            std::uint8_t x = raw[++i];
            std::uint8_t v = static_cast<std::uint8_t>(x <= 3 ? 0x9A + x : x + 0x34);
            sum += x <= 3 ? v + 0x9AU : v;
            logical.push_back(v);
        } else {
            sum += b;
            logical.push_back(b);
        }
    }
    if ((sum & 0xFF) != 0 || logical.size() < 2) return std::nullopt;
    Frame f;
    f.header = logical.front();
    // The last unescaped byte is the checksum, which is not part of the body.
    f.body.assign(logical.begin() + 1, logical.end() - 1);
    return f;
}

}  // namespace sim::peer
