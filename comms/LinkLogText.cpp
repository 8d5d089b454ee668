/*
 * Writes the pieces of a log line into the stream at the moment they are inserted. Some hold
 * references or pointers, so what they refer to must still exist then.
 */
#include "comms/LinkLogText.h"

#include <sys/time.h>

namespace linklog {
namespace {

// 0x3C gives 3C: the high half picks '3', the low half, 12, picks 'C'. write ignores the stream's
// base, width and fill and leaves them unchanged.
void writeHexByte(std::ostream& out, std::uint8_t byte) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const char text[2] = {DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
    out.write(text, 2);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PathText& text) {
    return out << "path: " << text.path;
}

std::ostream& operator<<(std::ostream& out, const SequenceText& text) {
    out << " Sequence Number = 0x";
    writeHexByte(out, text.sequence);
    return out;
}

std::ostream& operator<<(std::ostream& out, const ByteDump& dump) {
    for (unsigned i = 0; i < dump.count; ++i) {
        out << ":0x";
        writeHexByte(out, dump.bytes[i]);
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Timestamp& stamp) {
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) return out;
    // to_string keeps the figures decimal even after std::hex.
    return out << stamp.lead << std::to_string(now.tv_sec) << " secs and "
               << std::to_string(now.tv_usec) << " usecs.";
}

}  // namespace linklog
