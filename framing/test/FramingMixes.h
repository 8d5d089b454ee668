#pragma once

#include <cstdint>
#include <vector>

#include "framing/BdtpFrame.h"

// The packets the framing's speed is measured with: 250 bytes behind a plain
// header, with nothing to escape, with one byte in eight to escape (at
// places fixed by a seed) and with every byte to escape. The first goes
// within the link's limits; the others are too long for a link frame and go
// within the device link's longest write.
namespace framing_mixes {

struct Mix {
    const char* name;
    std::uint8_t header;
    std::vector<std::uint8_t> body;
    bdtp::FrameLimits limits;
};

inline std::vector<std::uint8_t> mixBody(unsigned oneIn) {
    std::vector<std::uint8_t> body;
    std::uint32_t x = 1;
    while (body.size() < 250) {
        x = x * 1103515245u + 12345u;
        const std::uint8_t b = static_cast<std::uint8_t>(x >> 16);
        const bool escaped = oneIn != 0 && (x >> 8) % oneIn == 0;
        if (escaped) {
            body.push_back(static_cast<std::uint8_t>(bdtp::ESCAPE + (b & 3)));
        } else if (!bdtp::needsEscape(b)) {
            body.push_back(b);
        }
    }
    return body;
}

inline std::vector<Mix> mixes() {
    const bdtp::FrameLimits wide{516, 516};
    return {{"plain", 0x05, mixBody(0), bdtp::LINK_LIMITS},
            {"eighth", 0x05, mixBody(8), wide},
            {"every", 0x05, mixBody(1), wide}};
}

}  // namespace framing_mixes
