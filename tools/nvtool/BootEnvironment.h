#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/EepromLayout.h"

// The boot loader's environment: 1024 bytes at EEPROM byte 0, a CRC-32 of
// bytes 4 to 1023 (most significant byte first) and then entries
// "name=value", each ending in a NUL; an empty entry ends the list. Every walk
// over the entries also stops at the end of the area: an entry that runs there
// without its NUL ends there.
class BootEnvironment {
public:
    static constexpr std::size_t SIZE = platform::eeprom::ENVIRONMENT_SIZE;
    static constexpr std::size_t AREA = 4;  // where the entries begin

    using Image = std::array<std::uint8_t, SIZE>;

    // An empty, zero-filled environment (its CRC not yet computed).
    BootEnvironment() { image_.fill(0); }
    explicit BootEnvironment(const Image& image) : image_(image) {}

    const Image& image() const { return image_; }
    bool valid() const;
    void updateCrc();

    // The entries in order, as "name=value".
    std::vector<std::string> entries() const;

    // Appends an entry after the last; false when it does not fit with the
    // closing NUL, leaving the environment unchanged.
    bool append(const std::string& name, const std::string& value);

    // Result of set: the region [changedFrom, SIZE) differs, or it did not fit.
    struct Change {
        bool fits;
        std::size_t changedFrom;
    };
    // Removes the first entry of the name and, with a non-empty value, adds it
    // again at the end of the list; an empty value only removes it.
    Change set(const std::string& name, const std::string& value);
    // The value of the first entry of the name, if there is one.
    bool find(const std::string& name, std::string* value) const;

private:
    // The offset of the first entry of the name, or SIZE.
    std::size_t locate(const std::string& name) const;
    // The end of the entry at offset: just past its NUL, or SIZE.
    std::size_t entryEnd(std::size_t offset) const;
    // The offset of the empty entry that ends the list, or SIZE.
    std::size_t listEnd() const;
    bool fits(std::size_t at, const std::string& name, const std::string& value) const;
    void put(std::size_t at, const std::string& name, const std::string& value);

    Image image_;
};
