#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/UniqueFd.h"

// The EEPROM node, opened for the moment of one instruction's transfers.
class Eeprom {
public:
    // Opens /dev/i2c1a with the flags; check isOpen.
    explicit Eeprom(int flags);

    bool isOpen() const { return fd_.valid(); }
    // Seeks to offset and transfers exactly length bytes; false otherwise.
    bool readAt(std::size_t offset, std::uint8_t* data, std::size_t length);
    bool writeAt(std::size_t offset, const std::uint8_t* data, std::size_t length);

private:
    platform::UniqueFd fd_;
};

// One of the four stored records: a 4-byte length, a 4-byte CRC-32 of the
// data and at most `limit` data bytes from byte `start` of the EEPROM.
struct StoredRecord {
    std::size_t start;
    std::size_t limit;
};

inline constexpr StoredRecord WEB_USER_RECORD{1024, 56};
inline constexpr StoredRecord WEB_PASSWORD_RECORD{1088, 56};
inline constexpr StoredRecord ADMIN_INFO_RECORD{1152, 200};
inline constexpr StoredRecord STORE_RECORD{1360, 580};

// The record's data when its length is within the limit and its CRC matches.
bool readRecord(Eeprom& eeprom, const StoredRecord& record, std::vector<std::uint8_t>* data);
// Writes length, CRC and data; false (nothing written) when the data is too long.
bool writeRecord(Eeprom& eeprom, const StoredRecord& record, const std::vector<std::uint8_t>& data);
