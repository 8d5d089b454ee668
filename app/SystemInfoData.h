#pragma once

#include <cstddef>
#include <cstdint>

// The system information file: lines of a key, one separator character and a
// decimal value. Read once at start-up into the 18 value bytes that the
// system information block is built from.
class SystemInfoData {
public:
    static constexpr int VALUES_SIZE = 18;
    static constexpr int MAX_TEXT = 500;

    static SystemInfoData& instance();

    SystemInfoData(const SystemInfoData&) = delete;
    SystemInfoData& operator=(const SystemInfoData&) = delete;

    // Reads the file and fills all VALUES_SIZE bytes at `values`; 1, or 0
    // after the failure line with the bytes untouched.
    int readSystemInformation(std::uint8_t* values);
    // The value after the first occurrence of `key` in the text; 0 after the
    // failure line when the key is not there.
    std::uint32_t getValue(const char* key) const;

    // Takes at most MAX_TEXT bytes as the text, ending early at a zero byte.
    void setText(const std::uint8_t* bytes, std::size_t size);
    // Fills all VALUES_SIZE bytes at `values` from the current text.
    void fillValues(std::uint8_t* values) const;

private:
    SystemInfoData() = default;

    char text_[MAX_TEXT] = {};
    std::size_t length_ = 0;
};
