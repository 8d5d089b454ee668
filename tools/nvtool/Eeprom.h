#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/EepromLayout.h"
#include "platform/UniqueFd.h"

// The EEPROM node, opened for the moment of one instruction's transfers.
class Eeprom {
public:
    // Opens the EEPROM node with the flags; check isOpen.
    explicit Eeprom(int flags);

    bool isOpen() const { return fd_.valid(); }
    // Seeks to offset and transfers exactly length bytes; false otherwise.
    bool readAt(std::size_t offset, std::uint8_t* data, std::size_t length);
    bool writeAt(std::size_t offset, const std::uint8_t* data, std::size_t length);

private:
    platform::UniqueFd fd_;
};

// The record's data when its length is within the limit and its CRC matches.
bool readRecord(Eeprom& eeprom, const platform::eeprom::StoredRecord& record,
                std::vector<std::uint8_t>* data);
// Writes length, CRC and data; false (nothing written) when the data is too long.
bool writeRecord(Eeprom& eeprom, const platform::eeprom::StoredRecord& record,
                 const std::vector<std::uint8_t>& data);
