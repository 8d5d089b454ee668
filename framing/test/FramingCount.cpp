#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framing/BdtpFrame.h"
#include "sim/fixtures/framing/FramingMixes.h"
#include "sim/fixtures/framing/ReferenceOutOfLine.h"

// Frames one mix a given number of times, with the framing or the reference,
// so that an emulator counting the instructions it runs gives the cost of a
// frame on the board: the difference between two counts over the difference
// in frames.

namespace {

// The reading of odd escape pairs, known only at run time, so that neither
// side is compiled for it alone.
volatile bool oddAsOffset = false;

int usage() {
    std::fprintf(stderr,
                 "usage: framing_count ours|reference wrap|unwrap plain|eighth|every FRAMES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return usage();
    const std::string who = argv[1];
    const std::string what = argv[2];
    const std::string mixName = argv[3];
    char* end = nullptr;
    const long frames = std::strtol(argv[4], &end, 10);
    if ((who != "ours" && who != "reference") || (what != "wrap" && what != "unwrap") ||
        *end != '\0' || frames < 0) {
        return usage();
    }
    for (const framing_mixes::Mix& mix : framing_mixes::mixes()) {
        if (mixName != mix.name) continue;
        const bdtp::Bytes head{&mix.header, 1};
        const bdtp::Bytes body{mix.body.data(), mix.body.size()};
        std::vector<std::uint8_t> frame(mix.limits.write);
        const std::size_t length = bdtp::wrap(head, body, frame.data(), mix.limits);
        std::vector<std::uint8_t> packet(length);
        const bool ours = who == "ours";
        const bdtp::OddEscapes odd =
            oddAsOffset ? bdtp::OddEscapes::AS_OFFSET : bdtp::OddEscapes::AS_CHECKSUM;
        std::size_t check = 0;
        for (long i = 0; i < frames; ++i) {
            if (what == "wrap") {
                check += ours ? bdtp::wrap(head, body, frame.data(), mix.limits)
                              : reference::wrapOutOfLine(head, body, frame.data(), mix.limits);
            } else {
                check +=
                    ours ? bdtp::unwrap(frame.data(), length, packet.data(), mix.limits, odd).length
                         : reference::unwrapOutOfLine(frame.data(), length, packet.data(),
                                                      mix.limits, odd)
                               .length;
            }
        }
        std::printf("%zu\n", check);
        return 0;
    }
    return usage();
}
