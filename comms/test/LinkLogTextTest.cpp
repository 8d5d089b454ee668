/*
 * Streams each linklog part into a string and compares the exact text, including what the part
 * does to the stream's number base.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "comms/LinkLogText.h"

namespace {

template <class T>
std::string written(const T& part) {
    std::ostringstream out;
    // The 10 exposes a base left behind: after a part that stayed in hex it would come out as "a".
    out << part << ' ' << 10;
    return out.str();
}

TEST(LinkLogText, WritesItsTextAndLeavesTheLineDecimal) {
    const std::string path = "/dev/dlout3";
    const std::uint8_t frame[] = {0x9B, 0x02, 0x60, 0xAF, 0x00};
    EXPECT_EQ("path: /dev/dlout3 10", written(linklog::PathText{path}));
    EXPECT_EQ(" Sequence Number = 0x05 10", written(linklog::SequenceText{0x05}));
    EXPECT_EQ(" Sequence Number = 0x3F 10", written(linklog::SequenceText{0x3F}));
    EXPECT_EQ(":0x9B:0x02:0x60:0xAF:0x00 10", written(linklog::ByteDump{5, frame}));
    EXPECT_EQ(" 10", written(linklog::ByteDump{0, frame}));
    const std::string stamp = written(linklog::Timestamp{"Sent at "});
    long seconds = 0, micros = 0;
    ASSERT_EQ(2, std::sscanf(stamp.c_str(), "Sent at %ld secs and %ld usecs.", &seconds, &micros))
        << stamp;
    // The time isn't known beforehand, so the line is rebuilt from the numbers just parsed;
    // sscanf's count of 2 says nothing about the text after the second number.
    EXPECT_EQ(
        "Sent at " + std::to_string(seconds) + " secs and " + std::to_string(micros) + " usecs. 10",
        stamp);
}

}  // namespace
