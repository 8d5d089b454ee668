#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// Parts of a link's log lines that cost something to make (a string, a clock
// read, a dump of a frame). Each is made only when written into a line, so a
// line whose switch is off costs nothing for them.
namespace linklog {

// "path: " and the node's path.
struct PathText {
    const std::string& path;
};

// " Sequence Number = 0x" and the number in two upper-case hex digits.
struct SequenceText {
    std::uint8_t sequence;
};

// ":0x" and two upper-case hex digits for each byte.
struct ByteDump {
    unsigned count;
    const std::uint8_t* bytes;
};

// The lead and the wall-clock time, "S secs and U usecs."; nothing when the
// clock cannot be read.
struct Timestamp {
    const char* lead;
};

std::ostream& operator<<(std::ostream& out, const PathText& text);
std::ostream& operator<<(std::ostream& out, const SequenceText& text);
std::ostream& operator<<(std::ostream& out, const ByteDump& dump);
std::ostream& operator<<(std::ostream& out, const Timestamp& stamp);

}  // namespace linklog
