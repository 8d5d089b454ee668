/*
 * Builds and converts the byte vectors that message tests feed to constructors and compare with
 * written output; the length byte is derived from the size passed in, not from the vector.
 */
#include "MessageTestSupport.h"

#include "sim/fixtures/dezedu/UnicodeText.h"

namespace dezedutest {

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes name(const char* text) {
    Bytes out(UnicodeString::WIRE_SIZE);
    sim::unicodeText(text).getBytes(out.data());
    return out;
}

WireBytes view(const Bytes& bytes) {
    return WireBytes(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes uidHeader(std::uint32_t type, int size, const Bytes& destination, const Bytes& source) {
    Bytes out;
    out.reserve(4 + destination.size() + source.size());
    out.push_back(0x60);
    out.push_back(0x60);
    // The length byte leaves out itself and the two 0x60 bytes, so a 21-byte message carries 18.
    out.push_back(static_cast<std::uint8_t>(size - 3));
    out.push_back(static_cast<std::uint8_t>(type));
    out.insert(out.end(), destination.begin(), destination.end());
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

}  // namespace dezedutest
