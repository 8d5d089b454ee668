/*
 * Loads the system information text into a fixed buffer and turns it into value bytes by looking
 * up one key after another. readSystemInformation opens the file, hands its bytes to setText and
 * then calls fillValues, which asks getValue for each key. The key tables fix the order of the
 * output, so moving a key moves its byte.
 */
#include "app/SystemInfoData.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "platform/UniqueFd.h"

namespace {

constexpr const char* PATH = "/etc/SysInfo.txt";
// Relative to the working directory; tried when the first path cannot be opened.
constexpr const char* FALLBACK_PATH = "../etc/SysInfo.txt";

// Keys of one value byte each, in the order of the value bytes.
constexpr const char* BYTE_KEYS[] = {
    "FLASH_SIZE",
    "RAM_SIZE",
    "FLASH_SCALE",
    "RAM_SCALE",
    "APPLICATION_MAJOR_VERSION",
    "APPLICATION_MINOR_VERSION",
    "APPLICATION_DEVELOPMENT_VERSION",
    "APPLICATION_BUILD_RELEASE_VERSION",
    "BOOT_MAJOR_VERSION",
    "BOOT_MINOR_VERSION",
    "BOOT_DEVELOPMENT_VERSION",
    "BOOT_BUILD_RELEASE_VERSION",
    "IDENTITY_SCHEMA_CODE",
    "NUMBER_IP_PORTS",
};
// Index of APPLICATION_MAJOR_VERSION in BYTE_KEYS; the two must change together.
constexpr int APPLICATION_MAJOR_BYTE = 4;
// The application's major version is held as the character code of its digit.
constexpr std::uint8_t DIGIT_ZERO = 0x30;

// Keys of two value bytes each, high byte first, after the one-byte values.
constexpr const char* PORT_KEYS[] = {"IP_PORT_NUM_1", "IP_PORT_NUM_2"};
constexpr int ONE_BYTE_COUNT = sizeof(BYTE_KEYS) / sizeof(BYTE_KEYS[0]);
// 14 one-byte values and 2 ports of two bytes each make 18.
static_assert(ONE_BYTE_COUNT + 2 * (sizeof(PORT_KEYS) / sizeof(PORT_KEYS[0])) ==
              SystemInfoData::VALUES_SIZE);

}  // namespace

SystemInfoData& SystemInfoData::instance() {
    static SystemInfoData data;
    return data;
}

int SystemInfoData::readSystemInformation(std::uint8_t* values) {
    platform::UniqueFd fd(platform::open(PATH, O_RDONLY));
    if (!fd.valid()) {
        fd = platform::UniqueFd(platform::open(FALLBACK_PATH, O_RDONLY));
    }
    if (!fd.valid()) {
        std::perror("SystemInfoData::readSystemInformation - open ");
        return 0;
    }
    std::uint8_t buffer[MAX_TEXT];
    const ssize_t got = platform::read(fd.get(), buffer, sizeof(buffer));
    if (got < 0) {
        std::perror("SystemInfoData::readSystemInformation - Unable to read from SysInfo.txt");
        return 0;
    }
    // An empty file is accepted: each key is then missing and reads as 0.
    setText(buffer, static_cast<std::size_t>(got));
    fillValues(values);
    return 1;
}

void SystemInfoData::setText(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t limited = std::min(size, static_cast<std::size_t>(MAX_TEXT));
    const std::uint8_t* end = std::find(bytes, bytes + limited, 0);
    length_ = static_cast<std::size_t>(end - bytes);
    std::memcpy(text_, bytes, length_);
}

std::uint32_t SystemInfoData::getValue(const char* key) const {
    const char* textEnd = text_ + length_;
    // The text has no terminating zero, so the search is bounded by its length. The key matches
    // wherever it first occurs, even inside a longer word.
    const char* found = std::search(text_, textEnd, key, key + std::strlen(key));
    if (found == textEnd) {
        std::printf(" Unable to find search string\n");
        return 0;
    }
    // The character right after the key is the separator and is not looked at.
    const char* afterKey = found + std::strlen(key);
    // A key that ends the text has no separator; stepping over one would put start past the end,
    // so the value is empty and reads as 0.
    const char* start = afterKey == textEnd ? textEnd : afterKey + 1;
    const char* stop = std::find(start, textEnd, '\n');
    std::uint32_t value = 0;
    for (const char* c = start; c != stop; ++c) {
        // For "42" the value goes from 0 to 4, then to 4 * 10 + 2 = 42.
        value = value * 10U + static_cast<std::uint8_t>(static_cast<std::uint8_t>(*c) - 48U);
    }
    return value;
}

void SystemInfoData::fillValues(std::uint8_t* values) const {
    for (int i = 0; i < ONE_BYTE_COUNT; ++i) {
        // Just the low byte fits: 300 would be stored as 44.
        values[i] = static_cast<std::uint8_t>(getValue(BYTE_KEYS[i]) & 0xFFU);
    }
    // Turns the number into its character, so version 2 is stored as 0x32.
    values[APPLICATION_MAJOR_BYTE] =
        static_cast<std::uint8_t>(values[APPLICATION_MAJOR_BYTE] + DIGIT_ZERO);
    int at = ONE_BYTE_COUNT;
    for (const char* key : PORT_KEYS) {
        const std::uint32_t port = getValue(key);
        // Port 8080 is 0x1F90 and is stored as 0x1F, then 0x90.
        values[at++] = static_cast<std::uint8_t>((port >> 8) & 0xFFU);
        values[at++] = static_cast<std::uint8_t>(port & 0xFFU);
    }
}
