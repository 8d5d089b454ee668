#include "MessageTestSupport.h"

namespace dezedutest {

Bytes uidHeader(std::uint32_t type, int size, const Bytes& destination, const Bytes& source) {
    Bytes out;
    out.reserve(4 + destination.size() + source.size());
    out.push_back(0x60);
    out.push_back(0x60);
    out.push_back(static_cast<std::uint8_t>(size - 3));
    out.push_back(static_cast<std::uint8_t>(type));
    out.insert(out.end(), destination.begin(), destination.end());
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

}  // namespace dezedutest
