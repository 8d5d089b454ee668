#pragma once

#include "framing/BdtpFrame.h"

// The device-link library's frames: read into a 256-byte area, and written
// up to 516 bytes (a 256-byte packet with every byte and the checksum
// escaped). The link layer's frames, 255 bytes each way, fit both.
constexpr bdtp::FrameLimits DEVICE_LINK_FRAME_LIMITS{256, 516};
