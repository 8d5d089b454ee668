// libFuzzer entry for the checks of a DOV firmware image. The input is the
// image file, except that when its first byte is odd the last two bytes are
// replaced by the right CRC, so the signature checks are reached too.
// Properties checked: the checks never crash, and they pass (code 0) exactly
// when a plain recomputation says the image is valid, else they give code 5.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "devicelink/DefaultUpdateModuleImpl.h"
#include "devicelink/DovFirmwareSignature.h"
#include "sim/fixtures/DovImage.h"
#include "sim/fixtures/TempBoardRoot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* IMAGE = "/DOV.IMG";

// The field's text as far as its first NUL, without the non-graphic
// characters at both ends.
std::string trimmedField(const Bytes& image, std::size_t offset) {
    std::string field;
    for (std::size_t i = 0; i < 8 && image[offset + i] != 0; ++i)
        field += static_cast<char>(image[offset + i]);
    auto graphic = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x21 && b <= 0x7E;
    };
    const auto first = std::find_if(field.begin(), field.end(), graphic);
    const auto last = std::find_if(field.rbegin(), field.rend(), graphic).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string plain(const String& s) {
    std::string out(static_cast<std::size_t>(s.length()), '\0');
    if (s.length() > 0) s.getChars(0, s.length(), &out[0], 0);
    return out;
}

bool valid(const Bytes& image) {
    const std::size_t size = image.size();
    if (size < sim::DovImage::MINIMUM_SIZE) return false;
    if (sim::crc16Xmodem(image.data(), size - 2) != (image[size - 2] | image[size - 1] << 8))
        return false;
    const std::size_t at = sim::DovImage::SIGNATURE_OFFSET;
    if (image[at] != 0x78 || image[at + 1] != 0x56 || image[at + 2] != 0x34 ||
        image[at + 3] != 0x12)
        return false;
    if (trimmedField(image, at + 12) != plain(DovFirmwareSignature::logo())) return false;
    const std::string prefix = plain(DovFirmwareSignature::productPrefix());
    return std::equal(prefix.begin(), prefix.end(), image.begin() + static_cast<long>(at + 20));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const sim::TempBoardRoot root;
    Bytes image(data, data + size);
    if (size >= 3 && (data[0] & 1) != 0) {
        const std::uint16_t crc = sim::crc16Xmodem(image.data(), size - 2);
        image[size - 2] = static_cast<std::uint8_t>(crc);
        image[size - 1] = static_cast<std::uint8_t>(crc >> 8);
    }
    root.writeFile(IMAGE, std::string(image.begin(), image.end()));
    DefaultUpdateModuleImpl impl;
    int code = 0;
    try {
        impl.checkUpdateFile(File(IMAGE));
    } catch (Throwable* t) {
        delete t;
        code = impl.getStage();
    }
    if (code != (valid(image) ? 0 : 5)) std::abort();
    return 0;
}
