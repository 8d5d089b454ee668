#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "devicelink/ByteArrayInputStream.h"
#include "devicelink/DovFirmwareSignature.h"
#include "devicelink/HalvernUid.h"
#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/FakeClock.h"
#include "sim/fixtures/foundation/Text.h"

namespace update_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr const char* DEVICE = "/dev/dlout0";
constexpr const char* IMAGE = "/home/adminupgrade_user/DOV.IMG";

// A KEL 64x16 made at site 10 in 2003, serial 4321; and a 4-port DOV.
const Bytes UNIT_UID = {0x01, 10, 15, 0x00, 0x43, 0x21, 0x20, 0x20};
const Bytes DOV_UID = {0x01, 10, 14, 0x00, 0x12, 0x34, 0x40, 0x40};

inline HalvernUid uid(const Bytes& bytes) {
    HalvernUid uid;
    ByteArrayInputStream in(bytes.data(), HalvernUid::LENGTH);
    uid.readFrom(in);
    return uid;
}

// A valid image of this build.
inline sim::DovImage dovImage(std::size_t size = 1024) {
    return sim::DovImage(text(DovFirmwareSignature::logo()),
                         text(DovFirmwareSignature::productPrefix()), size);
}

// The image's bytes from `offset`, 128 of them, filled up with 0xFF.
inline Bytes sectorOf(const Bytes& image, std::size_t offset) {
    Bytes sector(128, 0xFF);
    for (std::size_t i = 0; i < 128 && offset + i < image.size(); ++i) sector[i] = image[offset + i];
    return sector;
}

// The result of a run that waits on the fake clock: the clock moves on in
// steps until the run ends (false: not within `steps` steps).
template <class T>
bool finishWithTimePassing(std::future<T>& result, sim::FakeClock& clock, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
        if (result.wait_for(20ms) == std::future_status::ready) return true;
        clock.advance(2s);
    }
    return result.wait_for(0ms) == std::future_status::ready;
}

}  // namespace update_test
